#include "platform/child_reaper.h"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tovimera {
namespace {

// Exits are noticed by polling: a SIGCHLD handler would take the signal away
// from the window toolkit, which reaps children of its own.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

struct Reaper {
  std::mutex mutex;
  std::condition_variable pids_added;
  std::vector<pid_t> pids;

  // True when the pid needs no further waiting (ended and collected, or not
  // a child of ours at all).
  static bool collect(pid_t pid) {
    int status = 0;
    const pid_t result = ::waitpid(pid, &status, WNOHANG);
    if (result == pid) return true;
    return result < 0 && errno != EINTR;
  }

  [[noreturn]] void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      pids_added.wait(lock, [this] { return !pids.empty(); });
      std::erase_if(pids, collect);
      if (!pids.empty()) pids_added.wait_for(lock, kPollInterval);
    }
  }
};

Reaper& reaper() {
  // Lives as long as the process: the thread may still be polling while
  // static objects are destroyed at exit.
  static Reaper* instance = [] {
    auto* created = new Reaper;
    std::thread([created] { created->run(); }).detach();
    return created;
  }();
  return *instance;
}

}  // namespace

void reap_in_background(pid_t pid) {
  Reaper& shared = reaper();
  {
    std::lock_guard lock(shared.mutex);
    shared.pids.push_back(pid);
  }
  shared.pids_added.notify_one();
}

}  // namespace tovimera
