/*
 * Describes files for before-and-after comparisons: file_state joins a path, its octal permission
 * bits and its whole content into one string. The other helpers build on it, list folders, or
 * check entries without following links.
 */
#include "support/file_state.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/file_mode.h"

namespace tovimera::testing {

std::string file_state(const std::filesystem::path& path) {
  const std::optional<mode_t> mode = file_mode(path);
  std::ifstream in(path, std::ios::binary);
  // A file that exists but cannot be read is also reported as missing.
  if (!mode || !in) return path.string() + ": missing";
  std::ostringstream state;
  // Streaming rdbuf copies the content byte for byte; with mode 0644 and content "x", the result
  // ends in ": 644 x".
  state << path.string() << ": " << std::oct << *mode << " " << in.rdbuf();
  return state.str();
}

std::vector<std::string> file_states(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> states;
  for (const std::filesystem::path& path : paths) states.push_back(file_state(path));
  return states;
}

std::string link_to_users_file(const std::filesystem::path& place,
                               const std::filesystem::path& users_file) {
  std::filesystem::create_directories(users_file.parent_path());
  std::ofstream(users_file, std::ios::binary)
      << "the user's own " << users_file.filename().string();
  std::filesystem::permissions(users_file, std::filesystem::perms(0600));
  std::filesystem::create_directories(place.parent_path());
  std::filesystem::create_symlink(users_file, place);
  return file_state(users_file);
}

bool is_plain_file(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a regular file gives false; the error code
  // keeps a missing path from throwing.
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tovimera::testing
