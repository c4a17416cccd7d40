// The folder of the running program, where a shipped offline bundle manifest
// is looked for.
#ifndef TOVIMERA_MARKET_EXECUTABLE_DIR_H_
#define TOVIMERA_MARKET_EXECUTABLE_DIR_H_

#include <filesystem>
#include <optional>

namespace tovimera {

// The parent of the running executable's path; absent when either cannot be
// determined.
std::optional<std::filesystem::path> executable_dir();

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_EXECUTABLE_DIR_H_
