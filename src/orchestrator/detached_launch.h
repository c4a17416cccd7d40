// Starting an app and forgetting it: the Codex app of `start` and the apps
// the launch commands open. The app gets the Codex home the system manages
// in its environment, never the user's own one, and nobody waits for it.
#ifndef TOVIMERA_ORCHESTRATOR_DETACHED_LAUNCH_H_
#define TOVIMERA_ORCHESTRATOR_DETACHED_LAUNCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

// An inspected app can be started: launch-ready with a command.
bool is_launchable(const ManagedAppBundleStatus& bundle);

// Starts `command` (program first) in a session of its own with the
// standard streams on the null device, TOVIMERA_CODEX_HOME and CODEX_HOME
// both set to the Codex home (TOVIMERA_CODEX_HOME as set unless it is a
// personal Codex home, else the managed one), and returns its process id; a
// reaper collects its exit. explorer.exe with the Codex shell target is the
// Store app, which only the package registry can start; explorer.exe with
// any other one target runs that program as the platform's operations do.
// Errors: "launch command is empty"; "failed to launch <program>: <reason>".
[[nodiscard]] Result<uint32_t> launch_detached_app(InstallerOperations& operations,
                                                   const std::vector<std::string>& command);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_DETACHED_LAUNCH_H_
