// Stopping a tool's processes by name before its files are removed. Only the
// user's own processes are touched, and a name can be narrowed by its path
// (the user's own node or python must survive when a tool's bundled copy is
// stopped). Each process is held by a pidfd from the moment it is checked,
// so a signal can never reach an unrelated process that took over the pid.
#ifndef TOVIMERA_PLATFORM_PROCESS_STOP_H_
#define TOVIMERA_PLATFORM_PROCESS_STOP_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct ProcessStopRequest {
  // Patterns for the process name (the base name of its executable, else of
  // its argv[0]): "*" and "?" wildcards, letter case ignored.
  std::vector<std::string> names;
  // When any narrowing pattern is given, a named process is stopped only
  // when its executable's path matches one of `path_patterns` or its name
  // one of `name_patterns` (the same wildcards, letter case ignored).
  std::vector<std::string> path_patterns;
  std::vector<std::string> name_patterns;
  // How long a process has after SIGTERM before it gets SIGKILL.
  std::chrono::milliseconds grace = std::chrono::seconds(3);
};

// A case-insensitive wildcard match in the manner of PowerShell's -like:
// "*" any run of characters ("/" included), "?" one character.
bool matches_like(const std::string& text, const std::string& pattern);

// Sends SIGTERM to every matching process of the calling user (real,
// effective and saved user id all the caller's; never the caller itself),
// waits up to the grace period for them to end, then sends SIGKILL to those
// still running and waits briefly for them. Returns the ids signalled.
// Processes that end or change meanwhile are passed over. Errors: /proc
// cannot be listed, or pidfds are not supported (the operating system's text).
[[nodiscard]] Result<std::vector<pid_t>> stop_processes_by_name(const ProcessStopRequest& request);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_PROCESS_STOP_H_
