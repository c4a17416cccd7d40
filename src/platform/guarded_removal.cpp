#include "platform/guarded_removal.h"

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
#include "platform/folder_stack.h"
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

// Where a "." or ".." leads in a part of `target` that does not exist yet
// the kernel cannot say until that part is made, so nothing there can be
// judged; and no folder the system names needs one.
Status check_resolvable(const fs::path& target) {
  if (holds_dot_names(real_form(target))) {
    return refusal(target, "it holds \".\" or \"..\" in a part that does not exist yet");
  }
  return ok_status();
}

// check_shape, then check_resolvable.
Status check_target(const fs::path& target) {
  if (Status shaped = check_shape(target); !shaped) return shaped;
  return check_resolvable(target);
}

UniqueFd open_folder_in(int parent_fd, const std::string& name) {
  return UniqueFd(::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Lets the owner into a folder without write permission for it, so a
// read-only tree goes as with a forced removal.
void grant_owner_access(int folder_fd, mode_t mode) {
  if ((mode & S_IRWXU) != S_IRWXU) ::fchmod(folder_fd, mode | S_IRWXU);
}

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// One removal: the protected folders as they are now, the links it kept,
// and the first entry it could not remove (it goes on past it).
class Removal {
 public:
  // `record`, when given, is the entry of each judged folder that goes last.
  explicit Removal(AfterJudgement after_judgement, std::string record = {})
      : forms_(protected_forms()),
        after_judgement_(std::move(after_judgement)),
        record_(std::move(record)) {}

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

  // The entry `name` of the open folder, judged, then removed through it
  // with everything in it.
  Status remove_judged(int parent_fd, const std::string& name, const fs::path& shown) {
    struct stat status {};
    if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(shown, errno);
      // Nothing to remove, but a protected folder is no target even then.
      return judge_place(parent_fd, name, shown);
    }
    if (S_ISDIR(status.st_mode)) {
      if (UniqueFd folder = open_folder_in(parent_fd, name)) {
        const std::optional<fs::path> real = real_path_of(folder.get());
        if (!real) return refusal(shown, "where it lies cannot be told");
        if (Status allowed = judge(shown, *real); !allowed) return allowed;
        if (after_judgement_) after_judgement_();
        remove_folder(parent_fd, name, std::move(folder), status.st_mode, shown);
        return ok_status();
      }
      if (errno != ENOTDIR && errno != ELOOP) {
        failed(shown, errno);
        return ok_status();
      }
      // Replaced by a link or a file since it was examined: that goes.
      if (::fstatat(parent_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return ok_status();
    }
    if (Status allowed = judge_place(parent_fd, name, shown); !allowed) return allowed;
    std::optional<fs::path> destination;
    if (S_ISLNK(status.st_mode)) destination = existing_real_path_at(parent_fd, name);
    if (after_judgement_) after_judgement_();
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0) {
      if (errno != ENOENT) failed(shown, errno);
      return ok_status();
    }
    if (destination) kept_.push_back({shown, std::move(*destination)});
    return ok_status();
  }

  // Every chosen entry of the open folder judged where it lies and where
  // it leads; their names.
  Result<std::vector<std::string>> judge_chosen(int folder_fd, const fs::path& shown,
                                                const EntryChoice& chosen) const {
    Result<std::vector<std::string>> names = names_in_folder(folder_fd);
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

  // Every entry called `wanted` below the folder `stage_name` of the open
  // folder, never through a link. A folder that cannot be read is passed
  // over, but not for want of descriptors: what lies below it would be
  // left unseen while the sweep answers that it is done.
  Status sweep(int parent_fd, const std::string& stage_name, const fs::path& shown,
               std::string_view wanted) {
    FolderStack walk(shown);
    UniqueFd stage = open_folder_in(parent_fd, stage_name);  // a link is not walked
    int error = stage ? walk.enter(stage_name, std::move(stage)) : errno;
    if (out_of_descriptors(error)) return cannot_walk(shown, os_error_text(error));
    while (!walk.empty()) {
      const std::optional<std::string> name = walk.next_name();
      if (!name) {
        if (Status back = walk.leave(); !back) return cannot_walk(walk.shown(), back.error());
        continue;
      }
      struct stat status {};
      if (::fstatat(walk.fd(), name->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (*name == wanted && (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode))) {
        if (Status removed = remove_judged(walk.fd(), *name, walk.shown(*name)); !removed) return removed;
      } else if (S_ISDIR(status.st_mode)) {
        UniqueFd inner = open_folder_in(walk.fd(), *name);
        error = inner ? walk.enter(*name, std::move(inner)) : errno;
        if (out_of_descriptors(error)) return cannot_walk(walk.shown(*name), os_error_text(error));
      }
    }
    return ok_status();
  }

  Result<KeptLinks> outcome() && {
    if (first_failure_) return std::move(*first_failure_);
    return std::move(kept_);
  }

 private:
  // Judges the entry `name` of the open folder where it lies.
  Status judge_place(int parent_fd, const std::string& name, const fs::path& shown) const {
    const std::optional<fs::path> folder = real_path_of(parent_fd);
    if (!folder) return refusal(shown, "where it lies cannot be told");
    return judge(shown, *folder / name);
  }

  // Empties the open folder `name` of the open folder `parent_fd`, deepest
  // entries first, then removes it. The record, if any, stays while
  // anything else of the folder does.
  void remove_folder(int parent_fd, const std::string& name, UniqueFd folder, mode_t mode,
                     const fs::path& shown) {
    grant_owner_access(folder.get(), mode);
    FolderStack walk(shown);
    if (const int error = walk.enter(name, std::move(folder)); error != 0) return failed(shown, error);
    if (!record_.empty()) walk.give_last(record_);
    const size_t failures_before = failures_;
    while (!walk.empty()) {
      if (const std::optional<std::string> entry = walk.next_name()) {
        const bool keeps_record = walk.depth() == 1 && *entry == record_ && failures_ > failures_before;
        if (!keeps_record) remove_inside(walk, *entry);
        continue;
      }
      const std::string emptied = walk.name();
      if (Status back = walk.leave(); !back) return failed(walk.shown(), back.error());
      const int holder = walk.empty() ? parent_fd : walk.fd();
      if (::unlinkat(holder, emptied.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        failed(walk.empty() ? shown : walk.shown(emptied), errno);
      }
    }
  }

  // The entry `name` of the walk's current folder: a folder is entered,
  // anything else unlinked, a link never followed.
  void remove_inside(FolderStack& walk, const std::string& name) {
    struct stat status {};
    if (::fstatat(walk.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) failed(walk.shown(name), errno);
      return;
    }
    if (S_ISDIR(status.st_mode)) {
      if (UniqueFd folder = open_folder_in(walk.fd(), name)) {
        grant_owner_access(folder.get(), status.st_mode);
        if (const int error = walk.enter(name, std::move(folder)); error != 0) failed(walk.shown(name), error);
        return;
      }
      if (errno != ENOTDIR && errno != ELOOP) return failed(walk.shown(name), errno);
      // Replaced by a link or a file since it was examined: that goes.
    }
    if (::unlinkat(walk.fd(), name.c_str(), 0) != 0 && errno != ENOENT) failed(walk.shown(name), errno);
  }

  static Error cannot_walk(const fs::path& folder, const std::string& reason) {
    return Error{ErrorCode::kIo, "cannot look through " + path_text(folder) + ": " + reason};
  }

  void failed(const fs::path& shown, int error) { failed(shown, os_error_text(error)); }
  void failed(const fs::path& shown, const std::string& reason) {
    ++failures_;
    if (!first_failure_) {
      first_failure_ = Error{ErrorCode::kIo, "cannot remove " + path_text(shown) + ": " + reason};
    }
  }

  std::vector<ProtectedForm> forms_;
  AfterJudgement after_judgement_;
  std::string record_;
  KeptLinks kept_;
  std::optional<Error> first_failure_;
  size_t failures_ = 0;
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

Result<KeptLinks> remove_tree_with(Removal& removal, const fs::path& target) {
  if (Status allowed = check_target(target); !allowed) return std::move(allowed).take_error();
  const fs::path name = without_trailing_separators(target).filename();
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

}  // namespace

Status check_tree_removal(const fs::path& target) {
  if (Status allowed = check_target(target); !allowed) return allowed;
  const Removal removal({});
  if (Status allowed = removal.judge(target, real_place(target)); !allowed) return allowed;
  return removal.judge(target, real_form(target));
}

Result<KeptLinks> remove_tree_guarded(const fs::path& target, const AfterJudgement& after_judgement) {
  Removal removal(after_judgement);
  return remove_tree_with(removal, target);
}

Result<KeptLinks> remove_tree_record_last(const fs::path& target, const std::string& record) {
  Removal removal({}, record);
  return remove_tree_with(removal, target);
}

Result<KeptLinks> remove_named_folders_below(const fs::path& stage, std::string_view name,
                                             const AfterJudgement& after_judgement) {
  if (Status allowed = check_target(stage); !allowed) return std::move(allowed).take_error();
  Result<UniqueFd> parent = open_holding_folder(stage);
  if (!parent) return std::move(parent).take_error();
  if (!*parent) return KeptLinks{};
  Removal removal(after_judgement);
  const fs::path stage_name = without_trailing_separators(stage).filename();
  if (Status swept = removal.sweep(parent->get(), stage_name, stage, name); !swept) {
    return std::move(swept).take_error();
  }
  return std::move(removal).outcome();
}

Status check_entries_removal(const fs::path& folder, const EntryChoice& chosen) {
  if (Status allowed = check_resolvable(folder); !allowed) return allowed;
  Result<UniqueFd> opened = open_folder(folder);
  if (!opened) return std::move(opened).take_error();
  if (!*opened) return ok_status();
  const Removal removal({});
  Result<std::vector<std::string>> picked = removal.judge_chosen(opened->get(), folder, chosen);
  if (!picked) return std::move(picked).take_error();
  return ok_status();
}

Result<KeptLinks> remove_entries_guarded(const fs::path& folder, const EntryChoice& chosen,
                                         const std::string& record) {
  if (Status allowed = check_resolvable(folder); !allowed) return std::move(allowed).take_error();
  Result<UniqueFd> opened = open_folder(folder);
  if (!opened) return std::move(opened).take_error();
  if (!*opened) return KeptLinks{};
  Removal removal({}, record);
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
