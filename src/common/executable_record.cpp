/*
 * Writes an ExecutableRecord as a JSON object. to_json fills the origin fields and then the
 * outcome fields, so keys follow field order. The optional fields go through json_optional and the
 * command through json_list.
 */
#include "common/executable_record.h"

namespace tovimera {

void ExecutableRecord::put_origin_fields(Json& json) const {
  json["version"] = version;
  json["install_dir"] = install_dir;
  json["executable_path"] = json_optional(executable_path);
  json["source_path"] = json_optional(source_path);
  json["expected_sha256"] = json_optional(expected_sha256);
  json["actual_sha256"] = json_optional(actual_sha256);
}

void ExecutableRecord::put_outcome_fields(Json& json) const {
  json["installed"] = installed;
  json["verified"] = verified;
  json["fallback"] = fallback;
  json["command"] = json_list(command);
  json["message"] = message;
}

Json ExecutableRecord::to_json() const {
  Json json = Json::object();
  put_origin_fields(json);
  put_outcome_fields(json);
  return json;
}

}  // namespace tovimera
