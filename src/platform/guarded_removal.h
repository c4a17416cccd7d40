// The one recursive removal of the system. Whatever names the folder (a
// script's fixed path, a manifest, the environment), it must never take the
// root, the home folder, the system's own data folders or a folder holding
// one of them.
//
// A removal judges and acts through one open folder, as rm -r does: the
// kernel resolves the path of the folder that holds the target once (links
// and ".." included), that open folder is judged where it really is, and
// the target goes through its descriptor. It never recurses through a link
// it meets, at the target or inside it: a link is unlinked and what it leads
// to stays as it was. It goes on past an entry it cannot remove, as rm -rf
// does, and then fails naming the first one. It walks a tree of any depth
// with its own stack, never the call stack.
#ifndef TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
#define TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

// A link a removal met at its target and unlinked: what it led to stays.
struct KeptLink {
  std::filesystem::path link;
  // Where it led when it was unlinked, every link on the way resolved.
  std::filesystem::path destination;

  bool operator==(const KeptLink&) const = default;
};
using KeptLinks = std::vector<KeptLink>;

// Runs once a removal has judged an entry, just before it acts on it. Only
// tests pass one: the world may change at that instant, and the removal
// must still act on what it judged.
using AfterJudgement = std::function<void()>;

// Whether everything at and behind `target` may be removed, as a writer
// into a folder that may be a link must know. Refused (kRefused) when it is
// empty or relative, when its last component is "." or "..", when a "." or
// ".." stands in the part that does not exist yet (nobody can tell where it
// leads until that part is made), or when it is, or holds, "/", the home
// folder, the data folder, the machine-local
// folders (LOCALAPPDATA, APPDATA, the XDG folders), the system's own folder
// in them, or a place the kernel passes on the way to one of those. It is
// judged where it really is, both where it lies and with every link
// resolved, so a link to the home folder is refused too.
[[nodiscard]] Status check_tree_removal(const std::filesystem::path& target);

// Removes `target` with everything in it. A missing target is success. A
// link at the target is judged where it lies and unlinked (a link to the
// home folder goes, the home folder stays): it is named in the answer when
// what it led to exists. A folder is judged where the open folder really
// is. Links inside are unlinked, never followed. Folders without write
// permission for the owner get it, so a read-only tree goes as with a
// forced removal. Errors: the refusal, or "cannot remove <entry>: <error>"
// (kIo) for the first entry that could not be removed.
[[nodiscard]] Result<KeptLinks> remove_tree_guarded(const std::filesystem::path& target,
                                                    const AfterJudgement& after_judgement = {});

// As remove_tree_guarded, but the entry `record` of a folder at `target`
// goes only once everything else in the folder is gone, and stays when
// anything else could not be removed: what says a thing is installed (a
// package's record) still says so after a removal that failed, and the
// next removal finishes the rest.
[[nodiscard]] Result<KeptLinks> remove_tree_record_last(const std::filesystem::path& target,
                                                        const std::string& record);

// Get-ChildItem -Recurse -Directory -Filter <name> piped to Remove-Item
// -Recurse: every folder called `name` below `stage`, each removed as
// remove_tree_guarded removes its target, through the open folder it was
// found in. A link called `name` is unlinked and named. The walk never
// follows a link, at the stage or below it, and passes over folders it
// cannot read, but fails naming a folder it cannot open for want of
// descriptors ("cannot look through <folder>: <error>", kIo); a missing
// stage is success.
[[nodiscard]] Result<KeptLinks> remove_named_folders_below(
    const std::filesystem::path& stage, std::string_view name,
    const AfterJudgement& after_judgement = {});

// Which entries of an open folder a removal takes: the folder's descriptor
// and the entry's name.
using EntryChoice = std::function<bool(int folder_fd, const std::string& name)>;

// Whether the entries of `folder` that `chosen` picks may all be removed,
// each judged where it lies and where it leads (a link at one of them to
// the home folder is refused). A missing folder may, unless a "." or ".."
// stands in its missing part.
[[nodiscard]] Status check_entries_removal(const std::filesystem::path& folder,
                                           const EntryChoice& chosen);

// Removes the entries of `folder` that `chosen` picks, all judged as
// check_entries_removal judges them before any goes, then each removed as
// remove_tree_guarded removes its target, through the one open folder; in
// each picked folder its entry `record`, when given, goes last, as
// remove_tree_record_last has it.
[[nodiscard]] Result<KeptLinks> remove_entries_guarded(const std::filesystem::path& folder,
                                                       const EntryChoice& chosen,
                                                       const std::string& record = {});

// Where a link at `target` leads, every link on the way resolved. Nothing
// when `target` is no link or leads to nothing that exists.
[[nodiscard]] std::optional<std::filesystem::path> link_destination(
    const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_GUARDED_REMOVAL_H_
