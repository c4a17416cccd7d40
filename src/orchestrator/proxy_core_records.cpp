/*
 * Turns the proxy-core records into JSON. The policy becomes a flat object. The apply result adds
 * the policy path and the nested policy to the fields its ExecutableRecord base writes through
 * put_origin_fields and put_outcome_fields.
 */
#include "orchestrator/proxy_core_records.h"

#include <utility>

namespace tovimera {

Json ProxyCorePolicy::to_json() const {
  Json json = Json::object();
  json["subscription_url_present"] = subscription_url_present;
  json["mode"] = mode;
  json["codex_only"] = codex_only;
  json["native_frontend_visible"] = native_frontend_visible;
  json["local_http_port"] = local_http_port;
  json["local_socks_port"] = local_socks_port;
  json["allowed_processes"] = json_list(allowed_processes);
  return json;
}

Json ProxyCoreApplyResult::to_json() const {
  Json json = Json::object();
  json["config_path"] = config_path;
  json["policy"] = policy.to_json();
  put_origin_fields(json);
  put_outcome_fields(json);
  return json;
}

// The runtime record fills the ExecutableRecord base, and the path and policy follow in the
// aggregate's declaration order.
ProxyCoreApplyResult ProxyCoreApplyResult::from_runtime(std::string config_path,
                                                        ProxyCorePolicy policy,
                                                        ExecutableRecord runtime) {
  return ProxyCoreApplyResult{std::move(runtime), std::move(config_path), std::move(policy)};
}

}  // namespace tovimera
