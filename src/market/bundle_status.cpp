/*
 * Turns a bundle status into a JSON object. It writes its own identity and stage fields, and lets
 * the ExecutableRecord base add its origin and outcome fields at two fixed points.
 */
#include "market/bundle_status.h"

namespace tovimera {

Json ManagedAppBundleStatus::to_json() const {
  Json out = Json::object();
  out["app_id"] = app_id;
  out["display_name"] = display_name;
  out["bundle_kind"] = bundle_kind;
  out["required"] = required;
  out["enabled"] = enabled;
  put_origin_fields(out);
  out["prepared"] = prepared;
  out["deployed"] = deployed;
  out["launch_ready"] = launch_ready;
  put_outcome_fields(out);
  return out;
}

}  // namespace tovimera
