// The one recursive removal of the system. Whatever names the folder (a
// script's fixed path, a manifest, the environment), it must never take the
// root, the home folder, the system's own data folders or a folder holding
// one of them. It never recurses through a link it meets, at the target or
// inside it: a link is unlinked and what it leads to stays as it was.
#ifndef TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
#define TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_

#include <filesystem>
#include <optional>

#include "common/result.h"

namespace tovimera {

// Whether everything at and behind `target` may be removed, as a writer
// into a folder that may be a link must know. Refused (kRefused) when it is
// empty or relative, or when it is, or holds, "/", the home folder, the data
// folder, the machine-local folders (LOCALAPPDATA, APPDATA, the XDG folders)
// or the system's own folder in them. The path is judged after trailing
// separators are stripped, both as written (".." resolved lexically) and with
// every symbolic link resolved, so a link to the home folder is refused too.
[[nodiscard]] Status check_tree_removal(const std::filesystem::path& target);

// Removes `target` with everything in it. A missing target is success; a
// target that is a file or a link is unlinked, and a link there is judged
// only where it lies (a link to the home folder is unlinked, the home
// folder untouched); any other target must pass check_tree_removal. Links
// inside are unlinked, never followed. Folders without write permission for
// the owner get it, so a read-only tree goes as with a forced removal.
// Errors: the refusal, or the operating system's text of the first entry
// that could not be removed.
[[nodiscard]] Status remove_tree_guarded(const std::filesystem::path& target);

// Where a link at `target` leads, every link on the way resolved: what
// remove_tree_guarded keeps when it unlinks that link. Nothing when
// `target` is no link or leads to nothing that exists.
[[nodiscard]] std::optional<std::filesystem::path> link_destination(
    const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
