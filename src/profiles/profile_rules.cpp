/*
 * Reads JSON profile files, tests them for the managedBy marker and locates Dravik's home. Each
 * call reads the file or the environment afresh.
 */
#include "profiles/profile_rules.h"

#include "common/env.h"
#include "common/json_text.h"
#include "common/paths.h"

namespace tovimera {

Result<Json> read_json_object_file(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_optional_text(path);
  if (!text) return std::move(text).take_error();
  // A missing file reads as an empty object, so a merge starts from nothing rather than failing.
  if (!text->has_value()) return Json::object();
  Result<Json> value = parse_json_text_keeping_numbers(**text);
  if (!value) return value;
  // An array or scalar at the top level is refused with the path named.
  if (!value->is_object()) return Error{path_text(path) + " must be a JSON object"};
  return value;
}

bool json_file_managed_by_tovimera(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_optional_text(path);
  // A read error and a missing file give the same false as a file without the marker.
  if (!text || !text->has_value()) return false;
  return json_text_member_is(**text, kManagedByKey, kManagedByValue);
}

std::filesystem::path dravik_home() {
  if (auto configured = raw_env("TOVIMERA_DRAVIK_HOME")) return *configured;
  return data_dir() / "dravik";
}

}  // namespace tovimera
