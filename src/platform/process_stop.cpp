#include "platform/process_stop.h"

#include <fnmatch.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/io_error.h"
#include "common/regular_file.h"
#include "common/unique_fd.h"
#include "platform/process_table.h"

namespace tovimera {
namespace {

using Clock = std::chrono::steady_clock;

// Through the system calls themselves: glibc 2.36 declares its wrappers
// without C linkage for C++.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
bool send_signal(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// After SIGKILL a process ends as soon as the kernel gets to it.
constexpr std::chrono::milliseconds kKillWait = std::chrono::seconds(2);

bool matches_any(const std::string& text, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (matches_like(text, pattern)) return true;
  }
  return false;
}

// The process runs entirely as the calling user: real, effective and saved
// ids (the "Uid:" line of /proc/<pid>/status).
bool runs_as_caller(pid_t pid) {
  const Result<std::string> text =
      read_regular_file("/proc/" + std::to_string(pid) + "/status", kDocumentSizeCap);
  if (!text) return false;
  std::istringstream status(*text);
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream ids(line.substr(4));
    uid_t real = 0, effective = 0, saved = 0;
    if (!(ids >> real >> effective >> saved)) return false;
    const uid_t caller = ::getuid();
    return real == caller && effective == caller && saved == caller;
  }
  return false;
}

bool is_requested(const ProcessStopRequest& request, pid_t pid) {
  if (pid == ::getpid() || !runs_as_caller(pid)) return false;
  std::optional<ProcessEntry> process = read_process_entry(pid);
  if (!process || !matches_any(process->name, request.names)) return false;
  if (request.path_patterns.empty() && request.name_patterns.empty()) return true;
  const bool path_matches =
      process->executable && matches_any(*process->executable, request.path_patterns);
  return path_matches || matches_any(process->name, request.name_patterns);
}

struct HeldProcess {
  pid_t pid;
  UniqueFd pidfd;
};

// Waits until every held process has ended or the time is up; the ended
// ones leave the list.
void wait_for_exits(std::vector<HeldProcess>& held, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!held.empty()) {
    std::vector<pollfd> fds;
    for (const HeldProcess& process : held) fds.push_back({process.pidfd.get(), POLLIN, 0});
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    std::vector<HeldProcess> running;
    for (size_t i = 0; i < held.size(); ++i) {
      if (fds[i].revents == 0) running.push_back(std::move(held[i]));
    }
    held = std::move(running);
  }
}

}  // namespace

bool matches_like(const std::string& text, const std::string& pattern) {
  return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

Result<std::vector<pid_t>> stop_processes_by_name(const ProcessStopRequest& request) {
  Result<std::vector<pid_t>> pids = process_ids();
  if (!pids) return std::move(pids).take_error();

  std::vector<HeldProcess> held;
  for (const pid_t pid : *pids) {
    if (!is_requested(request, pid)) continue;
    UniqueFd pidfd(open_pidfd(pid));
    if (!pidfd) {
      if (errno == ENOSYS) return Error{os_error_text(errno)};
      continue;  // ended meanwhile
    }
    // Checked again through the held process: the pid may have been reused
    // between the listing and the open.
    if (is_requested(request, pid)) held.push_back({pid, std::move(pidfd)});
  }

  std::vector<pid_t> signalled;
  std::vector<HeldProcess> stopping;
  for (HeldProcess& process : held) {
    if (!send_signal(process.pidfd.get(), SIGTERM)) continue;
    signalled.push_back(process.pid);
    stopping.push_back(std::move(process));
  }
  wait_for_exits(stopping, request.grace);
  for (const HeldProcess& process : stopping) {
    send_signal(process.pidfd.get(), SIGKILL);
  }
  wait_for_exits(stopping, kKillWait);
  return signalled;
}

}  // namespace tovimera
