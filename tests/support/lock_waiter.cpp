#include "support/lock_waiter.h"

#include <sys/syscall.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tovimera::testing {

bool some_thread_waits_for(const std::mutex& mutex) {
  // A std::mutex is a pthread mutex, and its futex word is its first.
  const auto word = reinterpret_cast<std::uintptr_t>(&mutex);
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    // "<call number> <first argument in hex> ...", or "running" for a
    // thread that is not in a call.
    std::ifstream call(task.path() / "syscall");
    long number = -1;
    std::uintptr_t first_argument = 0;
    if (call >> number >> std::hex >> first_argument && number == SYS_futex &&
        first_argument == word) {
      return true;
    }
  }
  return false;
}

}  // namespace tovimera::testing
