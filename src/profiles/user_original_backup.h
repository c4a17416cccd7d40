// Before the system first replaces a tool file that the user wrote, it keeps
// the user's version beside it as "<file>.before-tovimera". The copy is made
// once and never overwritten, so the user's original survives every later
// write and backups stay bounded.
#ifndef TOVIMERA_PROFILES_USER_ORIGINAL_BACKUP_H_
#define TOVIMERA_PROFILES_USER_ORIGINAL_BACKUP_H_

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// "<file>.before-tovimera" beside `file`.
std::filesystem::path before_tovimera_path(const std::filesystem::path& file);

// Tells from the file's bytes whether the system wrote it.
using WrittenBySystem = std::function<bool(std::string_view content)>;

// Copies `file` to its before-tovimera name (mode 0600: such files hold keys)
// when it exists, `written_by_system` says it is not ours and no copy exists
// yet. Errors: "failed to read <file>: ..." and "failed to keep a copy of
// <file> as <copy>: ...", so a file is never replaced without its copy.
Status keep_user_original(const std::filesystem::path& file,
                          const WrittenBySystem& written_by_system);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_USER_ORIGINAL_BACKUP_H_
