// Waiting for a file that a detached process writes.
#ifndef TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
#define TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_

#include <filesystem>

#include "support/eventually.h"

namespace tovimera::testing {

// True once `path` exists and is not empty; false only after a hang.
inline bool file_appears(const std::filesystem::path& path) {
  return eventually([&] {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
  });
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_PLATFORM_FILE_APPEARS_H_
