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

// Whether the removal meets a link at `path` itself: it unlinks it there.
bool is_link_in_place(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(lexical_form(path), error));
}

enum class LastLink { kFollowed, kInPlace };

// Every form under which `path` may reach the disk: as written, with its
// links resolved (unless a link at its last component is only judged where
// it lies), and as the removal itself finds it (the lexical form's folder
// resolved, its last component not followed).
std::vector<fs::path> path_forms(const fs::path& path, LastLink last_link = LastLink::kFollowed) {
  const fs::path lexical = lexical_form(path);
  std::vector<fs::path> forms = {lexical};
  if (last_link == LastLink::kFollowed) {
    for (const fs::path& resolvable : {path, lexical}) {
      if (std::optional<fs::path> resolved = resolved_form(resolvable)) forms.push_back(*resolved);
    }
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

// check_tree_removal, with a link at the target judged as `last_link` says.
Status check_removal(const fs::path& target, LastLink last_link) {
  if (target.empty()) return refusal(target, "the path is empty");
  if (target.is_relative()) return refusal(target, "the path is relative");
  const std::vector<fs::path> target_forms = path_forms(target, last_link);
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

}  // namespace

Status check_tree_removal(const fs::path& target) {
  return check_removal(target, LastLink::kFollowed);
}

Status remove_tree_guarded(const fs::path& target) {
  // Only the link goes, so where it leads is no reason to refuse. Should a
  // folder take the link's place after this look, the removal below still
  // never follows a link: it finds either a link to unlink or that folder,
  // which lies at the place judged here.
  const LastLink last_link = is_link_in_place(target) ? LastLink::kInPlace : LastLink::kFollowed;
  if (Status allowed = check_removal(target, last_link); !allowed) return allowed;
  const fs::path path = lexical_form(target);
  UniqueFd parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) {
    if (errno == ENOENT) return ok_status();
    return Error{ErrorCode::kIo, os_error_text(errno)};
  }
  return remove_entry_at(parent.get(), path.filename().native());
}

std::optional<fs::path> link_destination(const fs::path& target) {
  if (!is_link_in_place(target)) return std::nullopt;
  std::error_code error;
  fs::path destination = fs::canonical(lexical_form(target), error);
  if (error) return std::nullopt;
  return destination;
}

}  // namespace tovimera
