/*
 * Starts child processes with posix_spawnp and follows them through ChildProcess until they are
 * reaped. spawn_process translates the command with native_command, connects standard input to
 * /dev/null, sends standard output and error to pipes or /dev/null, closes every other descriptor,
 * resets signals and sets session or group as asked. ChildProcess owns the pid and the pipes' read
 * ends; wait drains both pipes before waitpid, and exit codes from signals become 128 plus the
 * signal unless terminate promised another code. A child that is released unreaped goes to the
 * background reaper, as every detached child does at once.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/env.h"
#include "common/io_error.h"
#include "platform/child_reaper.h"
#include "platform/keep_alive_command.h"
#include "platform/process_table.h"

namespace tovimera {
namespace {

constexpr const char* kNullDevice = "/dev/null";

// Setting -1 lets destructors and later calls run this again without closing the number twice.
void close_quietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The inherited environment with the additions replacing variables of the
// same name.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> entries;
  for (std::string& entry : environment_entries()) {
    // The name is the text before the first "="; an entry without one is compared whole, since
    // find gives npos and substr then keeps everything.
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    bool replaced = false;
    // With additions {PATH, /x}, the inherited PATH entry is dropped and "PATH=/x" is appended
    // after all kept entries; duplicate additions are each appended.
    for (const auto& [added, value] : additions) replaced = replaced || added == name;
    if (!replaced) entries.push_back(std::move(entry));
  }
  for (const auto& [name, value] : additions) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are used.
std::vector<char*> null_terminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the spawn attribute objects for one posix_spawn call.
class SpawnSetup {
 public:
  // Each init is paired with a destroy in the destructor; copying is deleted so the destroy calls
  // run once per object.
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// The destructor closes whatever ends are still held: on an early error both ends close, and after
// a spawn the parent's write ends close, which readers need to see end of file.
struct Pipe {
  int read_fd = -1;
  int write_fd = -1;
  ~Pipe() {
    close_quietly(read_fd);
    close_quietly(write_fd);
  }
};

// Both descriptors stay -1 when output is not captured.
struct Spawned {
  pid_t pid = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

Result<Spawned> spawn_process(const SpawnOptions& options, bool new_session) {
  std::vector<std::string> arguments = native_command(options.command);
  // An empty command is reported like a program that does not exist.
  if (arguments.empty()) return Error{os_error_text(ENOENT)};

  SpawnSetup setup;
  Pipe out;
  Pipe err;
  ::posix_spawn_file_actions_addopen(setup.actions(), STDIN_FILENO, kNullDevice, O_RDONLY, 0);
  if (options.capture_output) {
    // Close-on-exec on both ends: only this child gets the write ends, as its
    // own standard streams (dup2 clears the flag on the copy).
    int out_fds[2];
    int err_fds[2];
    // If the second pipe fails, the first is closed by `out`'s destructor on the way out.
    if (::pipe2(out_fds, O_CLOEXEC) != 0) return Error{os_error_text(errno)};
    out.read_fd = out_fds[0];
    out.write_fd = out_fds[1];
    if (::pipe2(err_fds, O_CLOEXEC) != 0) return Error{os_error_text(errno)};
    err.read_fd = err_fds[0];
    err.write_fd = err_fds[1];
    ::posix_spawn_file_actions_adddup2(setup.actions(), out.write_fd, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(setup.actions(), err.write_fd, STDERR_FILENO);
  } else {
    ::posix_spawn_file_actions_addopen(setup.actions(), STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(setup.actions(), STDERR_FILENO, kNullDevice, O_WRONLY, 0);
  }
  // Nothing else reaches the child: a descriptor opened without
  // close-on-exec (by a library, or inherited by this program) would keep a
  // file open in an installer or app, and a write handle on a freshly
  // installed executable makes its start fail with "Text file busy".
  if (const int error =
          ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1);
      error != 0) {
    // The spawn functions return the error number instead of setting errno, so it is passed on
    // directly.
    return Error{os_error_text(error)};
  }

  // The child starts with default signal handling and an empty mask, whatever
  // this process has changed for itself.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // SETSIGDEF with a full set resets every signal's handling to default in the child, and
  // SETSIGMASK with the empty set unblocks them all.
  sigset_t empty_mask;
  sigset_t all_signals;
  sigemptyset(&empty_mask);
  sigfillset(&all_signals);
  ::posix_spawnattr_setsigmask(setup.attributes(), &empty_mask);
  ::posix_spawnattr_setsigdefault(setup.attributes(), &all_signals);
  // Only detached children get a new session, which also makes them leaders of their own group.
  if (new_session) flags |= POSIX_SPAWN_SETSID;
  if (options.own_process_group) {
    // Group id 0 makes the child the leader of a new group whose id equals its pid, which
    // terminate uses to signal the whole group.
    flags |= POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setpgroup(setup.attributes(), 0);
  }
  ::posix_spawnattr_setflags(setup.attributes(), flags);

  // argv and envp point into `arguments` and `environment`, which stay alive until the spawn
  // returns.
  std::vector<char*> argv = null_terminated(arguments);
  std::vector<std::string> environment = child_environment(options.environment_additions);
  std::vector<char*> envp = null_terminated(environment);

  pid_t pid = -1;
  const int error =
      ::posix_spawnp(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), envp.data());
  // On failure no child exists; the Pipe destructors close all four ends.
  if (error != 0) return Error{os_error_text(error)};

  // The read ends move to the caller and are cleared so the Pipe destructors leave them open; the
  // write ends close when `out` and `err` go out of scope.
  Spawned spawned{pid, out.read_fd, err.read_fd};
  out.read_fd = -1;
  err.read_fd = -1;
  return spawned;
}

// Reads at most one 64 KiB block per call. End of file closes the descriptor; EINTR or EAGAIN
// leaves it open for the next poll; any other error records its text and closes it so the drain
// loop can end, the last such error kept.
void append_available(int& fd, std::string& sink, std::string& error) {
  char block[65536];
  const ssize_t got = ::read(fd, block, sizeof block);
  if (got > 0) {
    sink.append(block, static_cast<size_t>(got));
  } else if (got == 0) {
    close_quietly(fd);
  } else if (errno != EINTR && errno != EAGAIN) {
    error = os_error_text(errno);
    close_quietly(fd);
  }
}

}  // namespace

Result<ChildProcess> ChildProcess::spawn(const SpawnOptions& options) {
  // Not a new session, so the child stays attached to this program's terminal session.
  Result<Spawned> spawned = spawn_process(options, /*new_session=*/false);
  if (!spawned) return std::move(spawned).take_error();
  return ChildProcess(spawned->pid, spawned->stdout_fd, spawned->stderr_fd,
                      options.own_process_group);
}

ChildProcess::ChildProcess(pid_t pid, int stdout_fd, int stderr_fd, bool group_leader)
    : pid_(pid), stdout_fd_(stdout_fd), stderr_fd_(stderr_fd), group_leader_(group_leader) {}

// The source keeps pid -1 and no descriptors, so its destructor neither closes nor reaps what
// moved away.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      group_leader_(std::exchange(other.group_leader_, false)),
      reaped_(std::exchange(other.reaped_, false)),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)),
      requested_exit_code_(std::exchange(other.requested_exit_code_, std::nullopt)),
      standard_output_(std::move(other.standard_output_)),
      standard_error_(std::move(other.standard_error_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The process held before is released, closed and handed to the reaper, before the other's is
    // taken over.
    release();
    pid_ = std::exchange(other.pid_, -1);
    group_leader_ = std::exchange(other.group_leader_, false);
    reaped_ = std::exchange(other.reaped_, false);
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    stderr_fd_ = std::exchange(other.stderr_fd_, -1);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    requested_exit_code_ = std::exchange(other.requested_exit_code_, std::nullopt);
    standard_output_ = std::move(other.standard_output_);
    standard_error_ = std::move(other.standard_error_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
  close_quietly(stdout_fd_);
  close_quietly(stderr_fd_);
  // An unreaped child is handed to the background reaper so it does not stay a zombie; nothing
  // waits here.
  if (pid_ > 0 && !reaped_) reap_in_background(pid_);
  pid_ = -1;
}

int ChildProcess::exit_code_from_signal(int signal) const {
  // Our own terminate kills with SIGKILL and promised a given exit code.
  if (requested_exit_code_ && signal == SIGKILL) return *requested_exit_code_;
  // For example, SIGTERM (15) gives 143; after terminate(5), SIGKILL gives 5 instead of 137.
  return 128 + signal;
}

int ChildProcess::exit_code_from_status(int status) const {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return exit_code_from_signal(WTERMSIG(status));
  // A status that is neither an exit nor a signal is returned raw.
  return status;
}

Result<std::optional<int>> ChildProcess::peek_exit_code() {
  siginfo_t info{};
  int result;
  do {
    // WNOWAIT leaves the ended leader a zombie, so its pid, which is also the group's id, cannot
    // be reused while terminate may still signal the group.
    result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Error{os_error_text(errno)};
  // `info` starts zeroed, so si_pid 0 means the child has not ended yet.
  if (info.si_pid == 0) return std::optional<int>();
  exit_code_ = info.si_code == CLD_EXITED ? info.si_status : exit_code_from_signal(info.si_status);
  return exit_code_;
}

Result<std::optional<int>> ChildProcess::try_exit_code() {
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return Error{os_error_text(ECHILD)};
  // A group leader is only peeked at, never reaped here.
  if (group_leader_) return peek_exit_code();
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Error{os_error_text(errno)};
  if (result == 0) return std::optional<int>();
  reaped_ = true;
  exit_code_ = exit_code_from_status(status);
  return exit_code_;
}

Status ChildProcess::terminate(int exit_code) {
  // A leader not yet reaped still has a group to signal even after its own exit, so a known exit
  // code does not end the call in that case.
  const bool group_left = group_leader_ && pid_ > 0 && !reaped_;
  if (exit_code_ && !group_left) return ok_status();
  // A handed-on or released object has no process: kill(-1) would signal
  // every process of the user.
  if (pid_ <= 0) return Error{os_error_text(ESRCH)};
  // Until it is waited for, the pid stays ours even after an exit, so the
  // signal can never reach an unrelated process; nor can a group's, whose id
  // is that pid.
  const pid_t target = group_left ? -pid_ : pid_;
  // ESRCH means nothing is left to signal and counts as success.
  if (::kill(target, SIGKILL) != 0 && errno != ESRCH) return Error{os_error_text(errno)};
  // The promised code applies only when no exit was seen before; for example, terminate(1) on a
  // running child makes wait return 1.
  if (!exit_code_) requested_exit_code_ = exit_code;
  return ok_status();
}

bool ChildProcess::leaves_group_running() const {
  if (!group_leader_ || reaped_ || pid_ <= 0) return false;
  // The ended leader is a zombie, which the scan passes over.
  Result<bool> live = process_group_has_live_member(pid_);
  // A failed scan counts as a running group.
  return !live || *live;
}

// Both pipes are read in turn as data arrives, so a child that fills one pipe is never stuck while
// the other is waited on. A descriptor already closed is -1, which poll ignores. The loop ends
// only when both streams reach end of file or fail; without capture it does not run at all.
Status ChildProcess::drain_output() {
  std::string error;
  while (stdout_fd_ >= 0 || stderr_fd_ >= 0) {
    pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {stderr_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    if (fds[0].revents != 0) append_available(stdout_fd_, standard_output_, error);
    if (fds[1].revents != 0) append_available(stderr_fd_, standard_error_, error);
  }
  if (!error.empty()) return Error{error};
  return ok_status();
}

Result<int> ChildProcess::wait() {
  Status drained = drain_output();
  // A child reaped earlier returns its kept code; its pipes have still been drained first.
  if (exit_code_ && reaped_) return *exit_code_;
  // waitpid(-1) would collect any child of the program, not this one.
  if (pid_ <= 0) return Error{os_error_text(ECHILD)};
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Error{os_error_text(errno)};
  reaped_ = true;
  // An exit already looked at keeps the code it was reported with.
  if (!exit_code_) exit_code_ = exit_code_from_status(status);
  // A drain error is reported only after the child has been reaped, so it is collected either way.
  if (!drained) return std::move(drained).take_error();
  return *exit_code_;
}

Result<ProcessOutput> ChildProcess::wait_with_output() {
  Result<int> exit_code = wait();
  if (!exit_code) return std::move(exit_code).take_error();
  // The buffers are moved out, so a second call returns empty output.
  return ProcessOutput{*exit_code, std::move(standard_output_), std::move(standard_error_)};
}

Result<ProcessOutput> run_captured(const std::vector<std::string>& command) {
  Result<ChildProcess> child = ChildProcess::spawn({.command = command, .capture_output = true});
  if (!child) return std::move(child).take_error();
  return child->wait_with_output();
}

// The copy turns off capture, so the child's output goes to /dev/null whatever the caller asked.
Result<uint32_t> spawn_detached(const SpawnOptions& options) {
  SpawnOptions detached = options;
  // Nobody reads a detached process's output.
  detached.capture_output = false;
  Result<Spawned> spawned = spawn_process(detached, /*new_session=*/true);
  if (!spawned) return std::move(spawned).take_error();
  // Reaped in the background at once, so the child never stays a zombie; its pid is returned as an
  // unsigned number.
  reap_in_background(spawned->pid);
  return static_cast<uint32_t>(spawned->pid);
}

std::string exit_status_text(int exit_code) {
  const auto code = static_cast<uint32_t>(exit_code);
  // Codes with the high bit clear print in decimal, for example 3 gives "exit code: 3"; others
  // print as eight hex digits, for example -1 gives "exit code: 0xffffffff".
  if ((code & 0x80000000u) == 0) return "exit code: " + std::to_string(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", code);
  return std::string("exit code: ") + hex;
}

}  // namespace tovimera
