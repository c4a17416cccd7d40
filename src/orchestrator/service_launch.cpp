/*
 * Maps a service spec to the launch that start performs, picking its command by service name and
 * dropping services that have nothing to run.
 */
#include "orchestrator/service_launch.h"

namespace tovimera {

std::optional<ServiceLaunch> service_launch_for_spec(
    const ManagedServiceSpec& spec, const std::optional<std::vector<std::string>>& proxy_command,
    const std::vector<std::string>& codex_command) {
  std::vector<std::string> command;
  if (spec.name == "proxy-core") {
    // A missing plan falls back to the spec's own command; a plan whose command is empty is
    // dropped by the check below.
    command = proxy_command ? *proxy_command : spec.command();
  } else if (spec.name == "codex-bundle") {
    command = codex_command;
  } else if (spec.name == "openclaw-bundle") {
    return std::nullopt;
  } else {
    command = spec.command();
  }
  if (command.empty()) return std::nullopt;
  return ServiceLaunch{spec.name, std::move(command)};
}

bool is_detached_app_service(const std::string& name) {
  return name == "codex-bundle" || name == "openclaw-bundle";
}

}  // namespace tovimera
