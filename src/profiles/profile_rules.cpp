#include "profiles/profile_rules.h"

#include <array>

#include "build_settings.h"
#include "common/env.h"
#include "common/paths.h"

namespace tovimera {
namespace {

constexpr std::array<std::string_view, 4> kPlans = {"free", "plus", "pro", "max"};
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string built_in_gateway_root() {
  return std::string("http://") + build_settings::kAccountHost + ":9999";
}

std::string without_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string configured_url(std::string_view variable, std::string built_in) {
  return without_trailing_slashes(optional_env(variable).value_or(std::move(built_in)));
}

// One JSON value from text. nlohmann skips a leading byte-order mark on its
// own; a profile file that starts with one is refused like any other fault.
Result<Json> parse_json_text(const std::string& text) {
  if (text.starts_with(kUtf8ByteOrderMark)) {
    return Error{"parse error at line 1, column 1: unexpected byte-order mark; expected JSON value"};
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
    return Error{error.what()};
  }
}

}  // namespace

Status validate_plan(std::string_view plan) {
  for (std::string_view accepted : kPlans) {
    if (plan == accepted) return ok_status();
  }
  return Error{kUnsupportedProfileText};
}

Result<std::string> managed_model_for_plan(std::string_view plan) {
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  return std::string(kManagedModelId);
}

std::string gateway_base_url() {
  return configured_url("TOVIMERA_GATEWAY_BASE_URL", built_in_gateway_root() + "/v1");
}

std::string anthropic_gateway_base_url() {
  return configured_url("TOVIMERA_ANTHROPIC_BASE_URL", built_in_gateway_root());
}

Result<Json> read_json_object_file(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_optional_text(path);
  if (!text) return std::move(text).take_error();
  if (!text->has_value()) return Json::object();
  Result<Json> value = parse_json_text(**text);
  if (!value) return value;
  if (!value->is_object()) return Error{path_text(path) + " must be a JSON object"};
  return value;
}

bool json_file_managed_by_tovimera(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_optional_text(path);
  if (!text || !text->has_value()) return false;
  Result<Json> value = parse_json_text(**text);
  if (!value || !value->is_object()) return false;
  const auto marker = value->find(kManagedByKey);
  return marker != value->end() && marker->is_string() &&
         marker->get_ref<const std::string&>() == kManagedByValue;
}

std::filesystem::path dravik_home() {
  if (auto configured = raw_env("TOVIMERA_DRAVIK_HOME")) return *configured;
  return home_dir() / ".tovimera" / "dravik";
}

}  // namespace tovimera
