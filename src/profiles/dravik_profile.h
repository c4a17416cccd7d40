// Dravik's provider profile. Dravik works only with the user's account, so
// there is only the managed profile: its own `tovimera-profile.json` and
// opencode's `opencode.json` and `auth.json`, all naming the gateway as the
// provider "dravik-ai" under the session token.
#ifndef TOVIMERA_PROFILES_DRAVIK_PROFILE_H_
#define TOVIMERA_PROFILES_DRAVIK_PROFILE_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "profiles/market_profile_records.h"

namespace tovimera {

// TOVIMERA_DRAVIK_OPENCODE_CONFIG_HOME verbatim, else <home>/.config/opencode.
std::filesystem::path dravik_opencode_config_dir();

// TOVIMERA_DRAVIK_OPENCODE_DATA_HOME verbatim, else APPDATA/opencode, else
// <home>/AppData/Roaming/opencode.
std::filesystem::path dravik_opencode_data_dir();

// The gateway base as opencode wants it: trimmed, trailing "/" removed, and
// "/v1" appended unless the last path segment already is v1 (any case).
std::string opencode_base_url(std::string_view gateway_base);

// The token arrives trimmed and non-blank. Keeps the user's own opencode
// files once beside them, then writes `opencode.json`, `auth.json` and last
// the profile file as one change: any failure leaves all three as they were.
// Errors: "unsupported profile", the copy's text or the file writer's text.
Result<MarketProfileApplyResult> write_managed_dravik_profile(std::string_view plan,
                                                              std::string_view session_token);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_DRAVIK_PROFILE_H_
