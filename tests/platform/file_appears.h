// Waiting for a file that a detached process writes, and for a process that
// was not our child to be gone.
#ifndef TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
#define TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tovimera::testing {

// True once `path` exists and is not empty, polling until `limit` has passed.
inline bool file_appears_within(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) > 0 && !error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// True once no process `pid` runs, polling until `limit` has passed. A
// process killed after its parent ended is reaped by whoever adopted it,
// possibly never in a container: a zombie counts as gone.
inline bool process_gone_within(const std::string& pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state follows the name, which ends with the last ')'.
    const size_t name_end = line.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
