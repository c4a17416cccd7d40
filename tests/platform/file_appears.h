// Waiting for a file that a detached process writes, and for a process that
// was not our child to be gone.
#ifndef TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
#define TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_

#include <filesystem>
#include <fstream>
#include <string>

#include "support/eventually.h"

namespace tovimera::testing {

// True once `path` exists and is not empty; false only after a hang.
inline bool file_appears(const std::filesystem::path& path) {
  return eventually([&] {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
  });
}

// True when no process `pid` runs. A process killed after its parent ended
// is reaped by whoever adopted it, possibly never in a container: a zombie
// counts as gone.
inline bool process_gone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state follows the name, which ends with the last ')'.
  const size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z';
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
