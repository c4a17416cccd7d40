// What one Codex profile write did, as the page shows it: the provider and
// model written, the Codex home and the desktop app home, and what the CC
// Switch bridge wrote where. Paths are held as text, ready for JSON.
#ifndef TOVIMERA_CODEX_SWITCH_CORE_RESULT_H_
#define TOVIMERA_CODEX_SWITCH_CORE_RESULT_H_

#include <optional>
#include <string>

#include "common/json_record.h"

namespace tovimera {

struct SwitchCoreResult {
  std::string provider_id;
  std::string plan;
  std::string model;
  std::string base_url;
  std::string codex_home;
  std::string config_path;
  std::string auth_path;
  std::optional<std::string> codex_app_home;
  std::optional<std::string> codex_app_config_path;
  std::optional<std::string> codex_app_auth_path;
  std::optional<std::string> codex_app_backup_path;
  bool codex_app_bridge_written = false;
  std::optional<std::string> codex_app_bridge_skipped;
  std::string cc_switch_home;
  std::string cc_switch_settings_path;
  std::string cc_switch_config_path;
  std::string cc_switch_database_path;
  bool cc_switch_database_written = false;
  std::optional<std::string> cc_switch_default_home;
  bool cc_switch_default_bridge_written = false;
  std::optional<std::string> cc_switch_default_bridge_skipped;
  std::optional<std::string> cc_switch_default_database_path;
  bool cc_switch_default_database_written = false;
  bool cc_switch_default_provider_merged = false;
  bool cc_switch_default_current_preserved = false;
  bool session_token_present = true;
  bool native_frontend_visible = false;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_SWITCH_CORE_RESULT_H_
