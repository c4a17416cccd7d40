#include "profiles/profile_rules.h"

#include <array>

#include "build_settings.h"
#include "common/env.h"
#include "common/json_text.h"
#include "common/paths.h"

namespace tovimera {
namespace {

constexpr std::array<std::string_view, 4> kPlans = {"free", "plus", "pro", "max"};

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

std::string built_in_gateway_base_url() { return built_in_gateway_root() + "/v1"; }

std::string gateway_base_url() {
  return configured_url("TOVIMERA_GATEWAY_BASE_URL", built_in_gateway_base_url());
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
  return json_text_member_is(**text, kManagedByKey, kManagedByValue);
}

std::filesystem::path dravik_home() {
  if (auto configured = raw_env("TOVIMERA_DRAVIK_HOME")) return *configured;
  return home_dir() / ".tovimera" / "dravik";
}

}  // namespace tovimera
