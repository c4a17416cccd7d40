#include "market/bundle_status.h"

namespace tovimera {

Json ManagedAppBundleStatus::to_json() const {
  Json out = Json::object();
  out["app_id"] = app_id;
  out["display_name"] = display_name;
  out["bundle_kind"] = bundle_kind;
  out["required"] = required;
  out["enabled"] = enabled;
  out["version"] = version;
  out["install_dir"] = install_dir;
  out["executable_path"] = json_optional(executable_path);
  out["source_path"] = json_optional(source_path);
  out["expected_sha256"] = json_optional(expected_sha256);
  out["actual_sha256"] = json_optional(actual_sha256);
  out["prepared"] = prepared;
  out["deployed"] = deployed;
  out["launch_ready"] = launch_ready;
  out["installed"] = installed;
  out["verified"] = verified;
  out["fallback"] = fallback;
  out["command"] = json_list(command);
  out["message"] = message;
  return out;
}

}  // namespace tovimera
