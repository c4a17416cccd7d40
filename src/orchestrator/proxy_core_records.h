// What the proxy-core plan decided, as the policy file, the status snapshot
// and the page show it: the policy, the executable chosen with its digests,
// and the command line the `proxy-core` service runs.
#ifndef TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_
#define TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/executable_record.h"
#include "common/json_record.h"

namespace tovimera {

struct ProxyCorePolicy {
  bool subscription_url_present = true;
  std::string mode;
  bool codex_only = true;
  bool native_frontend_visible = false;
  uint16_t local_http_port = 0;
  uint16_t local_socks_port = 0;
  std::vector<std::string> allowed_processes;

  Json to_json() const;
};

// The outcome of choosing the executable is an ExecutableRecord whose command
// is the `proxy-core` service's command line; its JSON is the "runtime"
// object of the policy file. The apply result adds where the policy went.
struct ProxyCoreApplyResult : ExecutableRecord {
  std::string config_path;
  ProxyCorePolicy policy;

  static ProxyCoreApplyResult from_runtime(std::string config_path, ProxyCorePolicy policy,
                                           ExecutableRecord runtime);
  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_PROXY_CORE_RECORDS_H_
