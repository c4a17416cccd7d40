// Before the system replaces a file of another tool that the user wrote (no
// marker of the system's in it), it keeps that version beside it: the first
// as "<file>.before-tovimera", each later, different one at the next free
// name of "<file>.before-tovimera-1", "-2", ... No copy is ever overwritten
// and a version kept already is not copied again, so the copies grow only
// with versions the user wrote, never with the system's own rewrites.
#ifndef TOVIMERA_COMMON_USER_VERSION_COPY_H_
#define TOVIMERA_COMMON_USER_VERSION_COPY_H_

#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Tells from the file's bytes whether the system wrote it.
using WrittenBySystem = std::function<bool(std::string_view content)>;

// Copies `file` (mode 0600: such files hold keys) when it exists,
// `written_by_system` says it is not ours and no copy holds the same bytes.
// Errors: "failed to read <file>: ..." and "failed to keep a copy of <file>
// as <copy>: ...", so a file is never replaced without its copy.
[[nodiscard]] Status keep_user_version(const std::filesystem::path& file,
                                       const WrittenBySystem& written_by_system);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_USER_VERSION_COPY_H_
