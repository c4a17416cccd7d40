// The permission bits tests compare after a write.
#ifndef TOVIMERA_TESTS_SUPPORT_FILE_MODE_H_
#define TOVIMERA_TESTS_SUPPORT_FILE_MODE_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace tovimera::testing {

// The rwx bits (mode & 0777) of the file `path` names, links followed;
// absent when it cannot be looked up, so a comparison with any mode fails.
std::optional<mode_t> file_mode(const std::filesystem::path& path);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_FILE_MODE_H_
