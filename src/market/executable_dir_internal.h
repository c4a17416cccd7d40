// For tests: stand the program in a folder of the test's own, so manifests
// "beside the program" never land in the shared build folder.
#ifndef TOVIMERA_MARKET_EXECUTABLE_DIR_INTERNAL_H_
#define TOVIMERA_MARKET_EXECUTABLE_DIR_INTERNAL_H_

#include <filesystem>
#include <optional>

namespace tovimera {

// Until cleared, executable_dir() answers `answer` (nothing included).
void override_executable_dir(std::optional<std::filesystem::path> answer);
void clear_executable_dir_override();

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_EXECUTABLE_DIR_INTERNAL_H_
