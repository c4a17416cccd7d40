#include "orchestrator/environment_check_result.h"

namespace tovimera {

Json EnvironmentRisk::to_json() const {
  Json json = Json::object();
  json["process_name"] = process_name;
  json["reason"] = reason;
  return json;
}

Json EnvironmentCheckResult::to_json() const {
  Json json = Json::object();
  json["supported"] = supported;
  json["message"] = message;
  json["shutdown_grace_seconds"] = shutdown_grace_seconds;
  json["risks"] = json_record_list(risks);
  return json;
}

}  // namespace tovimera
