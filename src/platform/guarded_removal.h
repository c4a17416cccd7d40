// The one recursive removal of the system. Whatever names the folder (a
// script's fixed path, a manifest, the environment), it must never take the
// root, the home folder, the system's own data folders or a folder holding
// one of them; symbolic links inside are removed as links, never followed.
#ifndef TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
#define TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// Whether `target` may be removed recursively. Refused (kRefused) when it is
// empty or relative, or when it is, or holds, "/", the home folder, the data
// folder, the machine-local folders (LOCALAPPDATA, APPDATA, the XDG folders)
// or the system's own folder in them. The path is judged after trailing
// separators are stripped, both as written (".." resolved lexically) and with
// every symbolic link resolved, so a link to the home folder is refused too.
[[nodiscard]] Status check_tree_removal(const std::filesystem::path& target);

// Removes `target` with everything in it when check_tree_removal allows it.
// A missing target is success; a target that is a file or a link is
// unlinked; links inside are unlinked, never followed. Folders without write
// permission for the owner get it, so a read-only tree goes as with a forced
// removal. Errors: the refusal, or the operating system's text of the first
// entry that could not be removed.
[[nodiscard]] Status remove_tree_guarded(const std::filesystem::path& target);

// remove_tree_guarded for a folder that is wholly the app's (a program
// folder): when `target` is a link to a folder, everything in that folder
// goes, then the link; the folder itself stays where the user put it. The
// folder is judged where the link leads (check_tree_removal resolves it).
[[nodiscard]] Status remove_tree_guarded_through_link(const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
