/*
 * Turns a SwitchCoreResult into the JSON object the page reads. Each field becomes one key,
 * spelled the same as the field, and the keys are set in the field order of the struct.
 */
#include "codex/switch_core_result.h"

namespace tovimera {

// Every key is written on every call, the optional ones too. Each optional goes through
// json_optional and is assigned to its key, so a page can rely on the key being present. For
// example, when no user home is found, codex_app_home is empty but its key is still set.
Json SwitchCoreResult::to_json() const {
  Json json = Json::object();
  json["provider_id"] = provider_id;
  json["plan"] = plan;
  json["model"] = model;
  json["base_url"] = base_url;
  json["codex_home"] = codex_home;
  json["config_path"] = config_path;
  json["auth_path"] = auth_path;
  json["codex_app_home"] = json_optional(codex_app_home);
  json["codex_app_config_path"] = json_optional(codex_app_config_path);
  json["codex_app_auth_path"] = json_optional(codex_app_auth_path);
  json["codex_app_backup_path"] = json_optional(codex_app_backup_path);
  // switch_core_apply sets this to true only after the pair in the desktop app home has been
  // written in full.
  json["codex_app_bridge_written"] = codex_app_bridge_written;
  json["codex_app_bridge_skipped"] = json_optional(codex_app_bridge_skipped);
  json["cc_switch_home"] = cc_switch_home;
  json["cc_switch_settings_path"] = cc_switch_settings_path;
  json["cc_switch_config_path"] = cc_switch_config_path;
  json["cc_switch_database_path"] = cc_switch_database_path;
  json["cc_switch_database_written"] = cc_switch_database_written;
  json["cc_switch_default_home"] = json_optional(cc_switch_default_home);
  json["cc_switch_default_bridge_written"] = cc_switch_default_bridge_written;
  json["cc_switch_default_bridge_skipped"] = json_optional(cc_switch_default_bridge_skipped);
  json["cc_switch_default_database_path"] = json_optional(cc_switch_default_database_path);
  json["cc_switch_default_database_written"] = cc_switch_default_database_written;
  json["cc_switch_default_provider_merged"] = cc_switch_default_provider_merged;
  json["cc_switch_default_current_preserved"] = cc_switch_default_current_preserved;
  // These two come out as true and false every time, because switch_core_apply sets them to those
  // values and nothing else changes them.
  json["session_token_present"] = session_token_present;
  json["native_frontend_visible"] = native_frontend_visible;
  return json;
}

}  // namespace tovimera
