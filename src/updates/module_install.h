// Installing module artifacts into the modules folder: the file a module
// replaces is first copied to a backup beside it, the new file takes its
// place in one rename after its digest is checked again, and an apply that
// fails undoes its own installs, newest first. `current-version.json`
// records the versions of the last applied manifest.
#ifndef TOVIMERA_UPDATES_MODULE_INSTALL_H_
#define TOVIMERA_UPDATES_MODULE_INSTALL_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "updates/update_manifest.h"
#include "updates/update_results.h"

namespace tovimera {

// One file written by the running apply and the backup of what was there.
struct RollbackEntry {
  std::filesystem::path installed_path;
  std::optional<std::filesystem::path> backup_path;
};

struct InstalledArtifact {
  AppliedModuleResult result;
  RollbackEntry rollback;
};

// ".tovimera/modules" in the home folder; nothing is created.
std::filesystem::path modules_dir();

// "<stem>.bak.<secs>": the target's extension replaced, or ".bak.<secs>"
// appended to a name without one (proxy-core.exe -> proxy-core.bak.<secs>).
std::filesystem::path backup_path_for(const std::filesystem::path& target, uint64_t secs);

// Installs `artifact` as modules/<name>/<its file name>. The copy is hashed
// again and must still match `expected_sha256` ("<name> artifact hash
// mismatch"); an earlier file is backed up first, while a link in its place
// is replaced without a backup, what it names never read. A link at the
// module's folder is refused before anything is written. Errors: "<name>
// artifact filename is invalid", own_folder_below's refusal,
// the clock's text, or the system error text.
[[nodiscard]] Result<InstalledArtifact> install_artifact(const std::filesystem::path& artifact,
                                                         const std::filesystem::path& modules_folder,
                                                         const std::string& name,
                                                         const std::string& version,
                                                         std::string_view expected_sha256);

// Undoes the entries from the last to the first: a backup is copied back
// (a link in the backup's place never is), a file without one is deleted.
// Failures are ignored; backups stay.
void rollback_installed(const std::vector<RollbackEntry>& entries);

// Writes modules/current-version.json: {"version","released_at","modules":
// [{"name","version"}, ...]} as one compact line, then a line feed.
[[nodiscard]] Status write_current_version(const std::filesystem::path& modules_folder,
                                           const UpdateManifest& manifest);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_MODULE_INSTALL_H_
