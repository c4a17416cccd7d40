#include "orchestrator/detached_launch.h"

#include <optional>

#include "codex/codex_homes.h"
#include "market/codex_store_app.h"
#include "platform/process.h"

namespace tovimera {
namespace {

Result<uint32_t> start_detached(InstallerOperations& operations,
                                const std::vector<std::string>& command) {
  // What explorer.exe opens starts in the environment of the running shell,
  // as on Windows, where explorer.exe hands the request over to it: a Store
  // app through the package registry, anything else as a program of its own.
  if (std::optional<StoreAppLaunch> store_app = store_app_launch_for(command)) {
    return operations.launch_store_app(*store_app, command);
  }
  if (command.size() == 2 && command.front() == "explorer.exe") {
    return operations.launch_setup_program(SetupProgram{command[1]}, command);
  }
  const std::string codex_home = resolve_codex_home().string();
  return spawn_detached({.command = command,
                         .environment_additions = {{"TOVIMERA_CODEX_HOME", codex_home},
                                                   {"CODEX_HOME", codex_home}}});
}

}  // namespace

bool is_launchable(const ManagedAppBundleStatus& bundle) {
  return bundle.launch_ready && !bundle.command.empty();
}

Result<uint32_t> launch_detached_app(InstallerOperations& operations,
                                     const std::vector<std::string>& command) {
  if (command.empty()) return Error{ErrorCode::kInvalidInput, "launch command is empty"};
  Result<uint32_t> pid = start_detached(operations, command);
  if (!pid) {
    return Error{pid.error_code(), "failed to launch " + command.front() + ": " + pid.error()};
  }
  return pid;
}

}  // namespace tovimera
