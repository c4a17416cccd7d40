// What files hold, for tests that show a failed write left them as they
// were: each file's mode and exact bytes, or that it is missing.
#ifndef TOVIMERA_TESTS_SUPPORT_FILE_STATE_H_
#define TOVIMERA_TESTS_SUPPORT_FILE_STATE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tovimera::testing {

// "<path>: missing", or "<path>: <octal mode> <content>" (links followed).
std::string file_state(const std::filesystem::path& path);

// file_state of each path, in order.
std::vector<std::string> file_states(const std::vector<std::filesystem::path>& paths);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_FILE_STATE_H_
