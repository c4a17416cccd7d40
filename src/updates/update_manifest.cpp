/*
 * Binds the manifest and module records to JSON in both directions. read_json lists each member
 * under its key for the strict record reader, and to_json_value writes the members back under the
 * same keys in the same order.
 */
#include "updates/update_manifest.h"

#include "common/strict_json_decode.h"

namespace tovimera {

JsonReadStatus read_json(const JsonIn& in, UpdateModule& module) {
  // Keep this list in step with to_json_value, since the signature covers the value that
  // to_json_value builds.
  return read_json_record(in, "struct UpdateModule",
                          {json_field("name", module.name), json_field("version", module.version),
                           json_field("sha256", module.sha256), json_field("url", module.url),
                           json_field("required", module.required)});
}

JsonReadStatus read_json(const JsonIn& in, UpdateManifest& manifest) {
  // min_shell_version and rollout_policy are bound to optionals, so a manifest may omit them.
  return read_json_record(
      in, "struct UpdateManifest",
      {json_field("version", manifest.version), json_field("released_at", manifest.released_at),
       json_field("modules", manifest.modules),
       json_field("min_shell_version", manifest.min_shell_version),
       json_field("rollout_policy", manifest.rollout_policy),
       json_field("signature", manifest.signature)});
}

Result<UpdateManifest> read_update_manifest(std::string_view text) {
  return read_strict_json<UpdateManifest>(text);
}

Json UpdateModule::to_json_value() const {
  // The keys are set in the same order as the reader's list.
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
  // json_optional writes an absent policy or shell version as null, which keeps all six keys
  // present.
  value["min_shell_version"] = json_optional(min_shell_version);
  value["rollout_policy"] = json_optional(rollout_policy);
  value["signature"] = signature;
  return value;
}

// Reported, not stored: the manifest's own rollout_policy stays absent.
std::string default_rollout_policy() { return "all"; }

}  // namespace tovimera
