/*
 * Turns each update record into a JSON object, one to_json per record type, writing every field
 * under its own name in declaration order. Optional texts pass through json_optional, so an absent
 * value becomes null instead of a missing key. Nested module lists pass through json_record_list,
 * which calls each element's own to_json. The check, apply and app-update results therefore carry
 * module records in the same form as a single UpdateModuleResult.
 */
#include "updates/update_results.h"

namespace tovimera {

Json UpdateModuleResult::to_json() const {
  Json json = Json::object();
  json["name"] = name;
  json["version"] = version;
  json["required"] = required;
  json["url"] = url;
  json["artifact_path"] = json_optional(artifact_path);
  json["artifact_verified"] = artifact_verified;
  return json;
}

Json UpdateCheckResult::to_json() const {
  Json json = Json::object();
  json["accepted"] = accepted;
  json["manifest_version"] = manifest_version;
  json["released_at"] = released_at;
  json["rollout_policy"] = rollout_policy;
  json["min_shell_version"] = json_optional(min_shell_version);
  json["signature_valid"] = signature_valid;
  json["signature_error"] = json_optional(signature_error);
  json["rejection_reason"] = json_optional(rejection_reason);
  // An empty module vector is still written as a list, so the page never has to handle a null
  // here.
  json["modules"] = json_record_list(modules);
  return json;
}

Json AppliedModuleResult::to_json() const {
  Json json = Json::object();
  json["name"] = name;
  json["version"] = version;
  json["installed_path"] = installed_path;
  json["backup_path"] = json_optional(backup_path);
  return json;
}

Json SkippedModuleResult::to_json() const {
  Json json = Json::object();
  json["name"] = name;
  json["reason"] = reason;
  return json;
}

// Installed and skipped modules are kept as two separate lists, so a module appears in whichever
// one the apply put it in.
Json ApplyUpdateResult::to_json() const {
  Json json = Json::object();
  json["accepted"] = accepted;
  json["manifest_version"] = manifest_version;
  json["install_dir"] = install_dir;
  json["installed_modules"] = json_record_list(installed_modules);
  json["skipped_modules"] = json_record_list(skipped_modules);
  return json;
}

// Uses the same module record as UpdateCheckResult, but writes no signature_error key; only
// signature_valid and rejection_reason are reported.
Json AppUpdateCheckResult::to_json() const {
  Json json = Json::object();
  json["current_version"] = current_version;
  json["latest_version"] = latest_version;
  json["update_available"] = update_available;
  json["mandatory"] = mandatory;
  json["source"] = source;
  json["released_at"] = released_at;
  json["rollout_policy"] = rollout_policy;
  json["min_shell_version"] = json_optional(min_shell_version);
  json["accepted"] = accepted;
  json["signature_valid"] = signature_valid;
  json["rejection_reason"] = json_optional(rejection_reason);
  json["download_url"] = json_optional(download_url);
  json["modules"] = json_record_list(modules);
  return json;
}

}  // namespace tovimera
