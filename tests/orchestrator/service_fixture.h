// Small programs for the start, stop, install and launch tests: services
// that live until they are stopped, and apps that write down the Codex home
// they were given, all scripts in the sandbox.
#ifndef TOVIMERA_TESTS_ORCHESTRATOR_SERVICE_FIXTURE_H_
#define TOVIMERA_TESTS_ORCHESTRATOR_SERVICE_FIXTURE_H_

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "orchestrator/orchestrator.h"
#include "orchestrator_fixture.h"
#include "platform/process.h"
#include "support/sandbox.h"

namespace tovimera::testing {

// `body` as an executable shell script at `path`.
inline std::filesystem::path write_script(const std::filesystem::path& path,
                                          std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms(0755));
  return path;
}

// A service that runs until it is stopped.
inline std::filesystem::path long_running_service(std::string_view name) {
  return write_script(sandbox().root() / "bin" / name, "exec sleep 120");
}

// A wrapper service: its real work runs as its child, whose pid it writes
// to `pid_file`, whole or not at all, before waiting for it.
inline std::filesystem::path wrapper_service(std::string_view name,
                                             const std::filesystem::path& pid_file) {
  return write_script(sandbox().root() / "bin" / name,
                      "sleep 601 &\necho $! > '" + pid_file.string() + ".part' && mv '" +
                          pid_file.string() + ".part' '" + pid_file.string() + "'\nwait");
}

// An app that writes the two Codex home variables it was started with, one
// per line, to `marker`, whole or not at all.
inline std::filesystem::path codex_home_reporting_app(const std::filesystem::path& path,
                                                      const std::filesystem::path& marker) {
  return write_script(path, "printf '%s\\n%s\\n' \"$TOVIMERA_CODEX_HOME\" \"$CODEX_HOME\" > '" +
                                marker.string() + ".part' && mv '" + marker.string() + ".part' '" +
                                marker.string() + "'");
}

// Copies the `sleep` program under another name and starts it for 30
// seconds, so that the process list shows that name.
inline Result<ChildProcess> start_renamed_sleep(const std::string& name) {
  Result<ProcessOutput> which = run_captured({"sh", "-c", "command -v sleep"});
  if (!which) return std::move(which).take_error();
  const std::string& sleep = which->standard_output;
  const std::filesystem::path copy = sandbox().root() / "bin" / name;
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(sleep.substr(0, sleep.find('\n')), copy);
  return ChildProcess::spawn({.command = {copy.string(), "30"}});
}

// Whether a process with this id still exists.
inline bool process_exists(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

// The guard's answer on a PC with nothing blocked.
inline EnvironmentCheckResult supported_environment() {
  return EnvironmentCheckResult{true, "current computer environment supports TOVIMERA", 0, {}};
}

// An orchestrator whose environment guard always answers `result`, so a
// blocked process another test runs at the same time cannot reach it.
inline Orchestrator orchestrator_with_guard_answer(const TestClock& clock,
                                                   EnvironmentCheckResult result) {
  OrchestratorParts parts = default_orchestrator_parts();
  parts.clock = clock.clock();
  parts.environment_check =
      std::make_shared<const EnvironmentCheck>(EnvironmentCheck{[result] { return result; }});
  return Orchestrator(std::move(parts));
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_ORCHESTRATOR_SERVICE_FIXTURE_H_
