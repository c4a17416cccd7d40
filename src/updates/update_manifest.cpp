#include "updates/update_manifest.h"

namespace tovimera {

Json UpdateModule::to_json_value() const {
  Json value = Json::object();
  value["name"] = name;
  value["version"] = version;
  value["sha256"] = sha256;
  value["url"] = url;
  value["required"] = required;
  return value;
}

Json UpdateManifest::to_json_value() const {
  Json value = Json::object();
  value["version"] = version;
  value["released_at"] = released_at;
  Json module_values = Json::array();
  for (const UpdateModule& module : modules) module_values.push_back(module.to_json_value());
  value["modules"] = std::move(module_values);
  value["min_shell_version"] = json_optional(min_shell_version);
  value["rollout_policy"] = json_optional(rollout_policy);
  value["signature"] = signature;
  return value;
}

std::string default_rollout_policy() { return "all"; }

}  // namespace tovimera
