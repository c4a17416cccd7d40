/*
 * Starts, ends and first checks the services the orchestrator keeps as children, each recorded by
 * name in the state's `children` map, with groups left behind by an ended leader kept in
 * `lingering_groups` until they are ended. A start tests any recorded instance, ends earlier
 * instances' groups, logs, then spawns and records. confirm_service_running is the check that
 * follows a start. end_tracked_service serves both the earlier-instance cleanup and a stop.
 */
#include "orchestrator/tracked_service.h"

#include <map>
#include <optional>
#include <utility>

#include "market/powershell_invocation.h"
#include "orchestrator/orchestrator_log.h"
#include "platform/process.h"

namespace tovimera {

namespace {

// Ends the group of each earlier instance recorded under the name, one that
// ended but is still in `children` and one lingering after a reaping. Both
// leaders have ended, so nothing waits here.
Status end_earlier_instances(OrchestratorState& state, const std::string& name) {
  // Extraction takes the node out of its map before it is ended, so the record being ended is gone
  // even if ending it fails; `children` is handled before `lingering_groups`.
  for (std::map<std::string, ChildProcess>* records : {&state.children, &state.lingering_groups}) {
    auto entry = records->extract(name);
    if (entry.empty()) continue;
    Result<std::string> ended = end_tracked_service(name, entry.mapped());
    if (!ended) return std::move(ended).take_error();
  }
  return ok_status();
}

}  // namespace

Result<bool> spawn_tracked_service(OrchestratorState& state, const ServiceLaunch& launch) {
  if (auto recorded = state.children.find(launch.name); recorded != state.children.end()) {
    Result<std::optional<int>> exit_code = recorded->second.try_exit_code();
    if (!exit_code) return std::move(exit_code).take_error();
    // Only an instance with no exit code is still running and is kept; an exited one falls through
    // and is ended below.
    if (!exit_code->has_value()) {
      Status logged = append_orchestrator_log(
          state.log_path,
          launch.name + " already running with pid " + std::to_string(recorded->second.pid()));
      if (!logged) return std::move(logged).take_error();
      return false;
    }
  }
  if (Status ended = end_earlier_instances(state, launch.name); !ended) {
    return std::move(ended).take_error();
  }
  Status logged = append_orchestrator_log(
      state.log_path,
      "starting " + launch.name + " with command: " + command_display_text(launch.command));
  // A failed log write stops the start before anything is spawned.
  if (!logged) return std::move(logged).take_error();
  // A group of its own, so that stop also ends what the service started.
  Result<ChildProcess> child =
      ChildProcess::spawn({.command = launch.command, .own_process_group = true});
  if (!child) return std::move(child).take_error();
  state.children.insert_or_assign(launch.name, std::move(child).value());
  return true;
}

Result<std::string> end_tracked_service(const std::string& name, ChildProcess& child) {
  Result<std::optional<int>> exit_code = child.try_exit_code();
  if (!exit_code) return std::move(exit_code).take_error();
  // Terminate runs even when the leader already exited, since others in its group may still be
  // running.
  if (Status terminated = child.terminate(1); !terminated) {
    return std::move(terminated).take_error();
  }
  if (exit_code->has_value()) return name + " already exited with " + exit_status_text(**exit_code);
  // Only a still-running leader is waited for; an exited one already has its status.
  Result<int> waited = child.wait();
  if (!waited) return std::move(waited).take_error();
  return name + " stopped with " + exit_status_text(*waited);
}

Status confirm_service_running(OrchestratorState& state, const std::string& name) {
  auto recorded = state.children.find(name);
  if (recorded == state.children.end()) return Error{name + " was not recorded after spawn"};
  Result<std::optional<int>> exit_code = recorded->second.try_exit_code();
  if (!exit_code) return std::move(exit_code).take_error();
  // The entry stays in `children`, so the next reaping logs and removes it.
  if (exit_code->has_value()) {
    return Error{name + " exited early with " + exit_status_text(**exit_code)};
  }
  return append_orchestrator_log(
      state.log_path, name + " health check passed with pid " + std::to_string(recorded->second.pid()));
}

}  // namespace tovimera
