#include "platform/guarded_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "common/env.h"
#include "common/io_error.h"
#include "common/paths.h"
#include "common/unique_fd.h"
#include "platform/real_location.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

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

bool is_plain_name(const fs::path& part) {
  return part.has_filename() && part != "." && part != "..";
}

// Where a protected folder really is, as the folder the environment names.
struct ProtectedForm {
  fs::path real;
  fs::path folder;
};

// Each protected folder where it really is, and every place the kernel
// passes on its way there: a link at one of those leads to it.
std::vector<ProtectedForm> protected_forms() {
  std::vector<ProtectedForm> forms;
  for (const fs::path& folder : protected_folders()) {
    forms.push_back({real_form(folder), folder});
    fs::path prefix;
    for (const fs::path& part : folder) {
      prefix /= part;
      if (is_plain_name(part)) forms.push_back({real_place(prefix), folder});
    }
  }
  return forms;
}

Error refusal(const fs::path& target, const std::string& reason) {
  return Error{ErrorCode::kRefused, "refusing to remove " + path_text(target) + ": " + reason};
}

// What a target must look like before anything is looked up.
Status check_shape(const fs::path& target) {
  if (target.empty()) return refusal(target, "the path is empty");
  if (target.is_relative()) return refusal(target, "the path is relative");
  const fs::path name = without_trailing_separators(target).filename();
  if (name == "." || name == "..") return refusal(target, "its last component is \".\" or \"..\"");
  if (!name.has_filename()) return refusal(target, "it is or holds the protected folder /");
  return ok_status();
}

Result<std::vector<std::string>> names_in(int folder_fd) {
  UniqueFd listing_fd(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!listing_fd) return Error{ErrorCode::kIo, os_error_text(errno)};
  DIR* listing = ::fdopendir(listing_fd.get());
  if (listing == nullptr) return Error{ErrorCode::kIo, os_error_text(errno)};
  listing_fd.release();
  // A fresh descriptor shares its offset with `folder_fd`: start from the top.
  ::rewinddir(listing);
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
  return names;
}

UniqueFd open_folder_in(int parent_fd, const std::string& name) {
  return UniqueFd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether an entry is one the removal met at its target, judged, or one
// inside a folder it judged.
enum class Entry { kJudged, kInside };

// One removal: the protected folders as they are now, the links it kept,
// and the first entry it could not remove (it goes on past it).
class Removal {
 public:
  explicit Removal(AfterJudgement after_judgement)
      : forms_(protected_forms()), after_judgement_(std::move(after_judgement)) {}

  // Refused when `real`, where `shown` really is, is or holds a protected
  // folder.
  Status judge(const fs::path& shown, const fs::path& real) const {
    for (const ProtectedForm& form : forms_) {
      if (is_same_or_ancestor(real, form.real)) {
        return refusal(shown, "it is or holds the protected folder " + path_text(form.folder));
      }
    }
    return ok_status();
  }

  // The entry `name` of the open folder, judged and removed through it.
  Status remove_judged(int parent_fd, const std::string& name, const fs::path& shown) {
    return remove_entry(parent_fd, name, shown, Entry::kJudged);
  }

  // Every chosen entry of the open folder judged where it lies and where
  // it leads; their names.
  Result<std::vector<std::string>> judge_chosen(int folder_fd, const fs::path& shown,
                                                const EntryChoice& chosen) const {
    Result<std::vector<std::string>> names = names_in(folder_fd);
    if (!names) return names;
    const std::optional<fs::path> folder = real_path_of(folder_fd);
    std::vector<std::string> picked;
    for (const std::string& name : *names) {
      if (!chosen(folder_fd, name)) continue;
      if (!folder) return refusal(shown / name, "where it lies cannot be told");
      if (Status allowed = judge(shown / name, *folder / name); !allowed) {
        return std::move(allowed).take_error();
      }
      if (std::optional<fs::path> destination = existing_real_path_at(folder_fd, name)) {
        if (Status allowed = judge(shown / name, *destination); !allowed) {
          return std::move(allowed).take_error();
        }
      }
      picked.push_back(name);
    }
    return picked;
  }

  // Every entry called `wanted` below the open folder, never through a link.
  Status sweep(int folder_fd, const fs::path& shown, std::string_view wanted) {
    Result<std::vector<std::string>> names = names_in(folder_fd);
    if (!names) return ok_status();  // passed over, as the listing's errors are
    for (const std::string& name : *names) {
      struct stat status {};
      if (::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (name == wanted && (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
        if (Status removed = remove_judged(folder_fd, name, shown / name); !removed) return removed;
      } else if (S_ISDIR(status.st_mode)) {
        if (UniqueFd inner = open_folder_in(folder_fd, name)) {
          if (Status swept = sweep(inner.get(), shown / name, wanted); !swept) return swept;
        }
      }
    }
    return ok_status();
  }

  Result<KeptLinks> outcome() && {
    if (first_failure_) return std::move(*first_failure_);
    return std::move(kept_);
  }

 private:
  Status remove_entry(int parent_fd, const std::string& name, const fs::path& shown, Entry entry) {
    struct stat status {};
    if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(shown, errno);
      // Nothing to remove, but a protected folder is no target even then.
      if (entry == Entry::kJudged) return judge_place(parent_fd, name, shown);
      return ok_status();
    }
    if (S_ISDIR(status.st_mode)) {
      if (UniqueFd folder = open_folder_in(parent_fd, name)) {
        return remove_folder(parent_fd, name, folder.get(), status.st_mode, shown, entry);
      }
      if (errno != ENOTDIR && errno != ELOOP) {
        failed(shown, errno);
        return ok_status();
      }
      // Replaced by a link or a file since it was examined: that goes.
      if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return ok_status();
    }
    std::optional<fs::path> destination;
    if (entry == Entry::kJudged) {
      if (Status allowed = judge_place(parent_fd, name, shown); !allowed) return allowed;
      if (S_ISLNK(status.st_mode)) destination = existing_real_path_at(parent_fd, name);
      if (after_judgement_) after_judgement_();
    }
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0) {
      if (errno != ENOENT) failed(shown, errno);
      return ok_status();
    }
    if (destination) kept_.push_back({shown, std::move(*destination)});
    return ok_status();
  }

  // Judges the entry `name` of the open folder where it lies.
  Status judge_place(int parent_fd, const std::string& name, const fs::path& shown) const {
    const std::optional<fs::path> folder = real_path_of(parent_fd);
    if (!folder) return refusal(shown, "where it lies cannot be told");
    return judge(shown, *folder / name);
  }

  Status remove_folder(int parent_fd, const std::string& name, int folder_fd, mode_t mode,
                       const fs::path& shown, Entry entry) {
    if (entry == Entry::kJudged) {
      const std::optional<fs::path> real = real_path_of(folder_fd);
      if (!real) return refusal(shown, "where it lies cannot be told");
      if (Status allowed = judge(shown, *real); !allowed) return allowed;
      if (after_judgement_) after_judgement_();
    }
    if ((mode & S_IRWXU) != S_IRWXU) ::fchmod(folder_fd, mode | S_IRWXU);
    Result<std::vector<std::string>> names = names_in(folder_fd);
    if (!names) {
      failed(shown, names.error());
      return ok_status();
    }
    for (const std::string& inner : *names) {
      static_cast<void>(remove_entry(folder_fd, inner, shown / inner, Entry::kInside));
    }
    if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) failed(shown, errno);
    return ok_status();
  }

  void failed(const fs::path& shown, int error) { failed(shown, os_error_text(error)); }
  void failed(const fs::path& shown, const std::string& reason) {
    if (!first_failure_) {
      first_failure_ = Error{ErrorCode::kIo, "cannot remove " + path_text(shown) + ": " + reason};
    }
  }

  std::vector<ProtectedForm> forms_;
  AfterJudgement after_judgement_;
  KeptLinks kept_;
  std::optional<Error> first_failure_;
};

// The folder that holds `target`, opened as the kernel resolves its path;
// nothing when it does not exist.
Result<UniqueFd> open_holding_folder(const fs::path& target) {
  const fs::path parent = without_trailing_separators(target).parent_path();
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder && errno != ENOENT && errno != ENOTDIR) {
    return Error{ErrorCode::kIo, "cannot remove " + path_text(target) + ": " + os_error_text(errno)};
  }
  return folder;
}

// `folder` itself opened, links on its path followed; nothing when missing.
Result<UniqueFd> open_folder(const fs::path& folder) {
  UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened && errno != ENOENT) {
    return Error{ErrorCode::kIo, "cannot read " + path_text(folder) + ": " + os_error_text(errno)};
  }
  return opened;
}

}  // namespace

Status check_tree_removal(const fs::path& target) {
  if (Status shaped = check_shape(target); !shaped) return shaped;
  const Removal removal({});
  if (Status allowed = removal.judge(target, real_place(target)); !allowed) return allowed;
  return removal.judge(target, real_form(target));
}

Result<KeptLinks> remove_tree_guarded(const fs::path& target, const AfterJudgement& after_judgement) {
  if (Status shaped = check_shape(target); !shaped) return std::move(shaped).take_error();
  const fs::path name = without_trailing_separators(target).filename();
  Removal removal(after_judgement);
  Result<UniqueFd> parent = open_holding_folder(target);
  if (!parent) return std::move(parent).take_error();
  if (!*parent) {
    // Nothing to remove, but a protected folder is no target even then.
    if (Status allowed = removal.judge(target, real_place(target)); !allowed) {
      return std::move(allowed).take_error();
    }
    return KeptLinks{};
  }
  if (Status removed = removal.remove_judged(parent->get(), name, target); !removed) {
    return std::move(removed).take_error();
  }
  return std::move(removal).outcome();
}

Result<KeptLinks> remove_named_folders_below(const fs::path& stage, std::string_view name,
                                             const AfterJudgement& after_judgement) {
  if (Status shaped = check_shape(stage); !shaped) return std::move(shaped).take_error();
  Result<UniqueFd> parent = open_holding_folder(stage);
  if (!parent) return std::move(parent).take_error();
  if (!*parent) return KeptLinks{};
  const fs::path stage_name = without_trailing_separators(stage).filename();
  UniqueFd stage_fd = open_folder_in(parent->get(), stage_name);
  if (!stage_fd) return KeptLinks{};  // missing, or a link that is not walked
  Removal removal(after_judgement);
  if (Status swept = removal.sweep(stage_fd.get(), stage, name); !swept) {
    return std::move(swept).take_error();
  }
  return std::move(removal).outcome();
}

Status check_entries_removal(const fs::path& folder, const EntryChoice& chosen) {
  Result<UniqueFd> opened = open_folder(folder);
  if (!opened) return std::move(opened).take_error();
  if (!*opened) return ok_status();
  const Removal removal({});
  Result<std::vector<std::string>> picked = removal.judge_chosen(opened->get(), folder, chosen);
  if (!picked) return std::move(picked).take_error();
  return ok_status();
}

Result<KeptLinks> remove_entries_guarded(const fs::path& folder, const EntryChoice& chosen) {
  Result<UniqueFd> opened = open_folder(folder);
  if (!opened) return std::move(opened).take_error();
  if (!*opened) return KeptLinks{};
  Removal removal({});
  Result<std::vector<std::string>> picked = removal.judge_chosen(opened->get(), folder, chosen);
  if (!picked) return std::move(picked).take_error();
  for (const std::string& name : *picked) {
    if (Status removed = removal.remove_judged(opened->get(), name, folder / name); !removed) {
      return std::move(removed).take_error();
    }
  }
  return std::move(removal).outcome();
}

std::optional<fs::path> link_destination(const fs::path& target) {
  const fs::path trimmed = without_trailing_separators(target);
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(trimmed, error))) return std::nullopt;
  return existing_real_path(trimmed);
}

}  // namespace tovimera
