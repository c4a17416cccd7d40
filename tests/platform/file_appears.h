// Waiting for a file that a detached process writes, and for a process that
// was not our child to be gone; the session a process runs in.
#ifndef TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
#define TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <sstream>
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

// The session id field of /proc/<pid>/stat; 0 when the process is gone.
inline long session_of(uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state;
  long parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  return session;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
