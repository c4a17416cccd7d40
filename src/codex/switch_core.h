// Points Codex at the account's model gateway: writes `config.toml` and
// `auth.json` into the Codex home and into the Codex desktop app's own home
// (`.codex` in the user's home), then has CC Switch list the same provider.
// A personal configuration in the Codex home makes the call refuse; a file
// of the user's beside a marked partner there is kept beside itself first.
// In the desktop app home each file of the user's is moved into a
// time-stamped backup first. The switch
// TOVIMERA_ALLOW_OVERWRITE_PERSONAL_CODEX turns these protections off.
#ifndef TOVIMERA_CODEX_SWITCH_CORE_H_
#define TOVIMERA_CODEX_SWITCH_CORE_H_

#include <filesystem>
#include <string_view>

#include "codex/switch_core_result.h"
#include "common/result.h"

namespace tovimera {

[[nodiscard]] Result<SwitchCoreResult> switch_core_apply(std::string_view plan,
                                                         std::string_view session_token,
                                                         const std::filesystem::path& codex_home);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_SWITCH_CORE_H_
