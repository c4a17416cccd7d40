// Which managed services `start` launches and with which command: the
// proxy core with its plan's command line, the switch core with its own,
// the Codex app with the command of its inspected bundle; OpenClaw is only
// ever shown, never started here.
#ifndef TOVIMERA_ORCHESTRATOR_SERVICE_LAUNCH_H_
#define TOVIMERA_ORCHESTRATOR_SERVICE_LAUNCH_H_

#include <optional>
#include <string>
#include <vector>

#include "orchestrator/managed_service_spec.h"

namespace tovimera {

struct ServiceLaunch {
  std::string name;
  // Program first, then its arguments one by one; never empty.
  std::vector<std::string> command;
};

// proxy-core: the plan's command when there is one, else the ManagedServiceSpec's;
// codex-bundle: the Codex bundle's command; openclaw-bundle: nothing; any
// other service: the ManagedServiceSpec's command. An empty command launches nothing.
std::optional<ServiceLaunch> service_launch_for_spec(
    const ManagedServiceSpec& spec, const std::optional<std::vector<std::string>>& proxy_command,
    const std::vector<std::string>& codex_command);

// Whether the service is an app started and forgotten rather than a
// tracked child: codex-bundle and openclaw-bundle.
bool is_detached_app_service(const std::string& name);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_SERVICE_LAUNCH_H_
