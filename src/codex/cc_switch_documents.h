// The two JSON documents that make the managed gateway provider known to CC
// Switch: `settings.json` (which apps are shown, the current Codex provider,
// the Codex folder) and `config.json` (the provider itself, with the same
// auth entries and `config.toml` text as the Codex home). Built in memory,
// keys in the order CC Switch writes them; pure functions.
#ifndef TOVIMERA_CODEX_CC_SWITCH_DOCUMENTS_H_
#define TOVIMERA_CODEX_CC_SWITCH_DOCUMENTS_H_

#include <filesystem>
#include <string_view>

#include "common/json_record.h"

namespace tovimera {

inline constexpr const char* kCcSwitchProviderName = "托米拉";
inline constexpr const char* kCcSwitchProviderNotes =
    "Managed by TOVIMERA. Do not edit API keys here.";

Json build_cc_switch_settings_json(const std::filesystem::path& codex_home);

Json build_cc_switch_config_json(std::string_view plan, std::string_view model,
                                 std::string_view base_url, std::string_view token);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CC_SWITCH_DOCUMENTS_H_
