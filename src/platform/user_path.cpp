/*
 * Adds a folder to the user's PATH through an environment.d file owned by the system. The folder
 * must be absolute and free of characters environment.d would interpret. The file's lines are then
 * searched for an existing append of that folder, in either prefix form and ignoring trailing
 * slashes. When none is found, a "PATH=${PATH}:" line is appended and the file is rewritten
 * atomically.
 */
#include "platform/user_path.h"

#include <optional>
#include <string>
#include <string_view>

#include "common/env.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// The first form is the one written; both forms count as already present.
constexpr std::string_view kAppendPrefixes[] = {"PATH=${PATH}:", "PATH=$PATH:"};

std::string_view without_trailing_slashes(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return folder;
}

// environment.d expands "$" and reads quotes and "\" itself; ":" would split
// the entry in two.
bool carries_literally(std::string_view folder) {
  for (const char c : folder) {
    const auto byte = static_cast<unsigned char>(c);
    // Control characters and DEL are refused.
    if (byte < 0x20 || byte == 0x7f) return false;
    if (std::string_view(":\"'$\\`").find(c) != std::string_view::npos) return false;
  }
  return !folder.ends_with(' ') && !folder.starts_with(' ');
}

bool appends_folder(std::string_view line, std::string_view folder) {
  for (std::string_view prefix : kAppendPrefixes) {
    if (line.starts_with(prefix)) {
      line.remove_prefix(prefix.size());
      // Only the first prefix that matches is compared: "PATH=$PATH:/opt/bin/" counts as /opt/bin.
      return without_trailing_slashes(line) == without_trailing_slashes(folder);
    }
  }
  return false;
}

// The file as it stands. It is the system's own: a link in its place gives
// way at the write, so what the link names (a user's private file, maybe)
// is neither read nor copied into it.
Result<std::optional<std::string>> current_text(const fs::path& file) {
  std::error_code error;
  // A symlink reads as no file. If symlink_status fails, the status is not a symlink, and
  // read_optional_text decides.
  if (fs::is_symlink(fs::symlink_status(file, error))) return std::optional<std::string>();
  return read_optional_text(file);
}

}  // namespace

fs::path user_path_file() {
  fs::path config = home_dir() / ".config";
  // A value of XDG_CONFIG_HOME replaces ~/.config entirely.
  if (auto value = raw_env("XDG_CONFIG_HOME")) config = *value;
  return config / "environment.d" / "60-tovimera.conf";
}

Status append_user_path_entry(const fs::path& folder) {
  const std::string text = folder.native();
  if (folder.is_relative()) {
    return Error{ErrorCode::kInvalidInput,
                 "cannot add " + path_text(folder) + " to the user PATH: the folder is relative"};
  }
  if (!carries_literally(text)) {
    return Error{ErrorCode::kInvalidInput,
                 "cannot add " + path_text(folder) +
                     " to the user PATH: it holds a character environment.d cannot carry"};
  }
  const fs::path file = user_path_file();
  Result<std::optional<std::string>> existing = current_text(file);
  if (!existing) return std::move(existing).take_error();
  std::string content = existing->value_or("");

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    // Lines ending in CRLF still match.
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A folder that is already listed leaves the file untouched, so repeated calls write nothing.
    if (appends_folder(line, text)) return ok_status();
    start = end + 1;
  }
  while (content.ends_with('\n')) content.pop_back();
  if (!content.empty()) content += '\n';
  content += std::string(kAppendPrefixes[0]) + text;
  // A link at the file's path is replaced rather than written through, in line with current_text
  // ignoring it.
  return write_text_atomically(file, content, kPlainFileMode, LinkAtPath::kReplaceLink);
}

}  // namespace tovimera
