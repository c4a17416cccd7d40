#include "platform/guarded_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/io_error.h"
#include "common/paths.h"
#include "common/unique_fd.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

fs::path without_trailing_separators(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The lexical form: "." and ".." resolved without looking at the disk.
fs::path lexical_form(const fs::path& path) {
  return without_trailing_separators(without_trailing_separators(path).lexically_normal());
}

// The form with every symbolic link resolved (the final component included);
// the part that does not exist is kept lexically.
std::optional<fs::path> resolved_form(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(without_trailing_separators(path), error);
  if (error) return std::nullopt;
  return lexical_form(resolved);
}

fs::path xdg_folder(const char* variable, const fs::path& fallback) {
  if (auto value = raw_env(variable)) return *value;
  return fallback;
}

// The folders no removal may take or hold, as the environment names them now.
std::vector<fs::path> protected_folders() {
  const fs::path home = home_dir();
  std::vector<fs::path> folders = {
      "/",
      home,
      data_dir(),
      local_app_data_dir(),
      local_tovimera_dir(),
      xdg_folder("XDG_CONFIG_HOME", home / ".config"),
      xdg_folder("XDG_DATA_HOME", home / ".local" / "share"),
      xdg_folder("XDG_CACHE_HOME", home / ".cache"),
      xdg_folder("XDG_STATE_HOME", home / ".local" / "state"),
  };
  for (const char* variable : {"USERPROFILE", "APPDATA"}) {
    if (auto value = raw_env(variable)) folders.emplace_back(*value);
  }
  std::vector<fs::path> absolute;
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    std::error_code error;
    fs::path full = fs::absolute(folder, error);
    if (!error) absolute.push_back(std::move(full));
  }
  return absolute;
}

// The same folder, or one of its ancestors, component by component.
bool is_same_or_ancestor(const fs::path& candidate, const fs::path& folder) {
  auto folder_part = folder.begin();
  for (const fs::path& part : candidate) {
    if (folder_part == folder.end() || *folder_part != part) return false;
    ++folder_part;
  }
  return true;
}

// Every form under which `path` may reach the disk: as written, with its
// links resolved, and as the removal itself finds it (the lexical form's
// folder resolved, its last component not followed).
std::vector<fs::path> path_forms(const fs::path& path) {
  const fs::path lexical = lexical_form(path);
  std::vector<fs::path> forms = {lexical};
  for (const fs::path& resolvable : {path, lexical}) {
    if (std::optional<fs::path> resolved = resolved_form(resolvable)) forms.push_back(*resolved);
  }
  if (lexical.has_filename()) {
    if (std::optional<fs::path> folder = resolved_form(lexical.parent_path())) {
      forms.push_back(lexical_form(*folder / lexical.filename()));
    }
  }
  return forms;
}

Error refusal(const fs::path& target, const std::string& reason) {
  return Error{ErrorCode::kRefused, "refusing to remove " + path_text(target) + ": " + reason};
}

Status remove_entry_at(int parent_fd, const std::string& name);

// Empties the open folder `folder_fd`, entry by entry, through descriptors
// only: a folder swapped for a link while we work is unlinked, not entered.
Status empty_folder(int folder_fd) {
  UniqueFd listing_fd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing_fd) return Error{ErrorCode::kIo, os_error_text(errno)};
  DIR* listing = ::fdopendir(listing_fd.get());
  if (listing == nullptr) return Error{ErrorCode::kIo, os_error_text(errno)};
  listing_fd.release();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int listing_error = errno;
  ::closedir(listing);
  if (listing_error != 0) return Error{ErrorCode::kIo, os_error_text(listing_error)};
  for (const std::string& name : names) {
    Status removed = remove_entry_at(folder_fd, name);
    if (!removed) return removed;
  }
  return ok_status();
}

Status remove_entry_at(int parent_fd, const std::string& name) {
  struct stat status {};
  if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return ok_status();
    return Error{ErrorCode::kIo, os_error_text(errno)};
  }
  if (S_ISDIR(status.st_mode)) {
    UniqueFd folder(
        ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) {
      if ((status.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(folder.get(), status.st_mode | S_IRWXU);
      Status emptied = empty_folder(folder.get());
      if (!emptied) return emptied;
      if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
        return ok_status();
      }
      return Error{ErrorCode::kIo, os_error_text(errno)};
    }
    // Replaced by a link or a file since it was examined: unlink what is there.
    if (errno != ENOTDIR && errno != ELOOP) return Error{ErrorCode::kIo, os_error_text(errno)};
  }
  if (::unlinkat(parent_fd, name.c_str(), 0) == 0 || errno == ENOENT) return ok_status();
  return Error{ErrorCode::kIo, os_error_text(errno)};
}

// The removal itself, once check_tree_removal allowed it: the last
// component is never followed, so a link there is unlinked.
Status remove_allowed_tree(const fs::path& target) {
  const fs::path path = lexical_form(target);
  UniqueFd parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) {
    if (errno == ENOENT) return ok_status();
    return Error{ErrorCode::kIo, os_error_text(errno)};
  }
  return remove_entry_at(parent.get(), path.filename().native());
}

}  // namespace

Status check_tree_removal(const fs::path& target) {
  if (target.empty()) return refusal(target, "the path is empty");
  if (target.is_relative()) return refusal(target, "the path is relative");
  const std::vector<fs::path> target_forms = path_forms(target);
  for (const fs::path& folder : protected_folders()) {
    for (const fs::path& folder_form : path_forms(folder)) {
      for (const fs::path& target_form : target_forms) {
        if (is_same_or_ancestor(target_form, folder_form)) {
          return refusal(target, "it is or holds the protected folder " + path_text(folder));
        }
      }
    }
  }
  return ok_status();
}

Status remove_tree_guarded(const fs::path& target) {
  Status allowed = check_tree_removal(target);
  if (!allowed) return allowed;
  return remove_allowed_tree(target);
}

Status remove_tree_guarded_through_link(const fs::path& target) {
  Status allowed = check_tree_removal(target);
  if (!allowed) return allowed;
  const fs::path path = lexical_form(target);
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
      if (Status emptied = empty_folder(folder.get()); !emptied) return emptied;
    } else if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
      // A folder behind the link that cannot be emptied keeps the app's
      // files: saying they are gone would not be true.
      return Error{ErrorCode::kIo, os_error_text(errno)};
    }
  }
  return remove_allowed_tree(target);
}

}  // namespace tovimera
