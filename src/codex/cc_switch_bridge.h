// Makes CC Switch list the managed gateway provider. The managed CC Switch
// home, a folder the system owns, always gets the full set (database forced,
// settings.json, config.json). The user's default home (`.cc-switch` in the
// user's home) is taken over only when it is empty or already ours; a
// personal database there only gets the provider added beside the user's own
// current choice; personal JSON files are left alone.
#ifndef TOVIMERA_CODEX_CC_SWITCH_BRIDGE_H_
#define TOVIMERA_CODEX_CC_SWITCH_BRIDGE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

struct CcSwitchBridgeResult {
  std::filesystem::path home;
  std::filesystem::path settings_path;
  std::filesystem::path config_path;
  std::filesystem::path database_path;
  bool database_written = false;
  std::optional<std::filesystem::path> default_home;
  bool default_bridge_written = false;
  std::optional<std::string> default_bridge_skipped;
  std::optional<std::filesystem::path> default_database_path;
  bool default_database_written = false;
  bool default_provider_merged = false;
  bool default_current_preserved = false;
};

// TOVIMERA_CCSWITCH_HOME, else LOCALAPPDATA/TOVIMERA/.cc-switch, else
// USERPROFILE/AppData/Local/TOVIMERA/.cc-switch, else
// (HOME or ".")/.tovimera/.cc-switch. Set variables count even when empty.
std::filesystem::path managed_cc_switch_home();

// `token` is already trimmed; `codex_home` is the folder just written.
Result<CcSwitchBridgeResult> bridge_cc_switch(const std::filesystem::path& codex_home,
                                              std::string_view plan, std::string_view model,
                                              std::string_view base_url, std::string_view token);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CC_SWITCH_BRIDGE_H_
