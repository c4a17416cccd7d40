/*
 * Pins the JSON forms of SwitchCoreResult and CodexHistoryStatus: key order, which unset fields
 * are null and which are empty strings or false, and the exact compact text compared through wire
 * and json_wire_text.
 */
#include <gtest/gtest.h>

#include "codex/codex_history_status.h"
#include "codex/switch_core_result.h"
#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::wire;

// Only provider_id and the backup path are set; the rest show the defaults.
TEST(SwitchCoreResult, JsonKeysInOrderWithNulls) {
  SwitchCoreResult result;
  result.provider_id = "tovimera";
  result.codex_app_backup_path = "/h/.codex/tovimera-backup/backup-1";
  const Json json = result.to_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // Keys come out in this fixed order, not sorted.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "provider_id", "plan", "model", "base_url", "codex_home", "config_path",
                      "auth_path", "codex_app_home", "codex_app_config_path",
                      "codex_app_auth_path", "codex_app_backup_path",
                      "codex_app_bridge_written", "codex_app_bridge_skipped", "cc_switch_home",
                      "cc_switch_settings_path", "cc_switch_config_path",
                      "cc_switch_database_path", "cc_switch_database_written",
                      "cc_switch_default_home", "cc_switch_default_bridge_written",
                      "cc_switch_default_bridge_skipped", "cc_switch_default_database_path",
                      "cc_switch_default_database_written", "cc_switch_default_provider_merged",
                      "cc_switch_default_current_preserved", "session_token_present",
                      "native_frontend_visible"}));
  // An unset optional path is written as null, not as an empty string.
  EXPECT_TRUE(json["codex_app_home"].is_null());
  EXPECT_EQ(json["codex_app_backup_path"], "/h/.codex/tovimera-backup/backup-1");
  // session_token_present is true by default, with nothing set.
  EXPECT_EQ(json["session_token_present"], true);
  EXPECT_EQ(json["native_frontend_visible"], false);
}

// provider_counts keys are written in byte order. "" sorts first, capitals before lower case, and
// the two-byte non-ASCII key sorts last, since its lead byte is above every ASCII byte.
TEST(CodexHistoryStatus, JsonFormWithProviderCountsInByteOrder) {
  CodexHistoryStatus status;
  status.codex_home = "/c";
  status.provider_counts = {{"b", 1}, {"A", 2}, {"a", 3}, {"\xC3\xA9", 4}, {"", 5}};
  // 1 << 40 is 1099511627776, past 32 bits; it must print as an exact integer.
  status.total_bytes = 1ull << 40;
  EXPECT_EQ(json_wire_text(status.to_json()),
            R"({"codex_home":"/c","current_provider":null,"defined_providers":[],)"
            R"("missing_history_providers":[],"session_index_entries":0,"active_session_files":0,)"
            R"("archived_session_files":0,"total_jsonl_files":0,"total_bytes":1099511627776,)"
            "\"provider_counts\":{\"\":5,\"A\":2,\"a\":3,\"b\":1,\"\xC3\xA9\":4},\"errors\":[]}");
}

// Unset plain strings appear as "", unset optionals as null, and unset flags as false.
TEST(SwitchCoreResult, ExactJsonFormWithNothingOptional) {
  SwitchCoreResult switch_core;
  switch_core.provider_id = "tovimera";
  EXPECT_EQ(wire(switch_core),
            R"({"provider_id":"tovimera","plan":"","model":"","base_url":"","codex_home":"","config_path":"",)"
            R"("auth_path":"","codex_app_home":null,"codex_app_config_path":null,"codex_app_auth_path":null,)"
            R"("codex_app_backup_path":null,"codex_app_bridge_written":false,"codex_app_bridge_skipped":null,)"
            R"("cc_switch_home":"","cc_switch_settings_path":"","cc_switch_config_path":"",)"
            R"("cc_switch_database_path":"","cc_switch_database_written":false,"cc_switch_default_home":null,)"
            R"("cc_switch_default_bridge_written":false,"cc_switch_default_bridge_skipped":null,)"
            R"("cc_switch_default_database_path":null,"cc_switch_default_database_written":false,)"
            R"("cc_switch_default_provider_merged":false,"cc_switch_default_current_preserved":false,)"
            R"("session_token_present":true,"native_frontend_visible":false})");
}

TEST(CodexHistoryStatus, ExactJsonForm) {
  // The sample record and its expected text both come from the support sample_records header.
  EXPECT_EQ(wire(testing::codex_history()), testing::kCodexHistory);
}

}  // namespace
}  // namespace tovimera
