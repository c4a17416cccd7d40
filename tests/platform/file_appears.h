// Waiting for a file that a detached process writes.
#ifndef TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
#define TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_

#include <chrono>
#include <filesystem>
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

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
