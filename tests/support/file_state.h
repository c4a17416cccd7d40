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

// A private file of the user's (mode 0600) at `users_file`, and a symbolic
// link to it at `place`, whose folder is created. Returns the file's
// file_state: a file the system writes at `place` must leave it so.
std::string link_to_users_file(const std::filesystem::path& place,
                               const std::filesystem::path& users_file);

// Every name in a folder, sorted (none when it cannot be listed): what a step
// leaves behind, temporary and staged entries included.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A regular file at `path` itself, not a link.
bool is_plain_file(const std::filesystem::path& path);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_FILE_STATE_H_
