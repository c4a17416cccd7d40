// Child processes: services the system tracks, tools it runs to completion
// and apps it starts and forgets. Everything goes through posix_spawn with
// close-on-exec pipes, and a child gets its three standard streams and no
// other descriptor of this process.
// Exit statuses are collected only for the system's own pids (never
// waitpid(-1), and SIGCHLD is left alone): the window toolkit runs children
// of its own and reaps them itself.
#ifndef TOVIMERA_PLATFORM_PROCESS_H_
#define TOVIMERA_PLATFORM_PROCESS_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct SpawnOptions {
  // Program first, found on the search path when it names no folder; the
  // other elements are its arguments, passed one by one.
  std::vector<std::string> command = {};
  // Standard output and error into pipes read by wait_with_output; otherwise
  // they, like standard input always, are connected to the null device.
  bool capture_output = false;
  // Set in the child on top of the inherited environment.
  std::vector<std::pair<std::string, std::string>> environment_additions = {};
  // The child leads a process group of its own, and terminate ends the whole
  // group: what the child started (a wrapper script's real work) ends with it.
  bool own_process_group = false;
};

struct ProcessOutput {
  int exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// One started child. Moving hands the process on; destroying releases it
// without stopping it (a tracked service outlives its entry), and a process
// not yet waited for is handed to the background reaper so it never stays a
// zombie. An object whose process was handed on answers every operation with
// an error and never touches another process.
class ChildProcess {
 public:
  // Errors: the operating system's text, e.g. a program that is not found.
  static Result<ChildProcess> spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  uint32_t pid() const { return static_cast<uint32_t>(pid_); }

  // The exit code when the process has ended, nothing while it runs; never
  // waits. A process killed by a signal reports 128 + the signal number.
  Result<std::optional<int>> try_exit_code();

  // Stops the process at once; its exit code then reads `exit_code`. A
  // process that has already ended counts as terminated. A group leader's
  // group is ended too, also when the leader itself has already ended.
  Status terminate(int exit_code);

  // For a group leader whose end was seen: whether others of its group run
  // on. Until the leader is waited for, its pid holds the group's id, which
  // therefore names no other group. True when /proc cannot be read, as the
  // group may run on; false for a process that leads no group or was
  // waited for.
  bool leaves_group_running() const;

  // Waits for the exit without a time limit, reading captured output to its
  // end first so a chatty child can never block on a full pipe.
  Result<int> wait();
  Result<ProcessOutput> wait_with_output();

 private:
  ChildProcess(pid_t pid, int stdout_fd, int stderr_fd, bool group_leader);
  void release() noexcept;
  Status drain_output();
  int exit_code_from_status(int status) const;
  int exit_code_from_signal(int signal) const;
  Result<std::optional<int>> peek_exit_code();

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  // A group leader's exit is only looked at, never collected, until wait or
  // release: its pid, and so its group's id, stays ours to signal.
  bool group_leader_ = false;
  bool reaped_ = false;
  std::optional<int> exit_code_;
  std::optional<int> requested_exit_code_;
  std::string standard_output_;
  std::string standard_error_;
};

// Runs the command to completion with captured output.
Result<ProcessOutput> run_captured(const std::vector<std::string>& command);

// Starts a process in a session of its own and forgets it: its id is
// returned, nobody waits for it, and the reaper collects its exit status.
Result<uint32_t> spawn_detached(const SpawnOptions& options);

// "exit code: " + the code in decimal, or with the highest bit set, "0x" and
// eight lower-case hexadecimal digits.
std::string exit_status_text(int exit_code);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_PROCESS_H_
