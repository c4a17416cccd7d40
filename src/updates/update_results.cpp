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
  json["modules"] = json_record_list(modules);
  return json;
}

}  // namespace tovimera
