// A step of the Codex switch, open to its tests.
#ifndef TOVIMERA_CODEX_SWITCH_CORE_INTERNAL_H_
#define TOVIMERA_CODEX_SWITCH_CORE_INTERNAL_H_

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// Moves one file by renaming it, replacing a file at `to`. Gives whether a
// file was moved: a missing source is no error. Error: "failed to back up
// <from> to <to>: <io error text>".
[[nodiscard]] Result<bool> move_into_backup(const std::filesystem::path& from,
                                            const std::filesystem::path& to);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_SWITCH_CORE_INTERNAL_H_
