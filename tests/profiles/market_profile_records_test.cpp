/*
 * Checks how the market profile result records become the JSON the page receives: which keys
 * appear, in what order, which optional texts are left out and the exact wire text. managed_record
 * supplies a baseline with every required field filled, and each test changes a copy of it.
 * with_command_hint is checked both for its effect on the JSON and for the fields it leaves alone.
 */
#include "profiles/market_profile_records.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

// Fields not named here keep the record type's defaults, and the exact wire text in the first test
// pins what those defaults serialize to.
MarketProfileApplyResult managed_record() {
  return MarketProfileApplyResult{
      .app_id = "hermes_agent",
      .display_name = "Hermes Agent",
      .profile = "pro",
      .model = "tovimera",
      .base_url = "http://127.0.0.1:9999/v1",
      .config_dir = "/h/.hermes",
      .files = {"/h/.hermes/.env"},
      .env_keys = {"OPENAI_API_KEY"},
  };
}

// Collects keys in iteration order, so comparing vectors checks the key order as well as the key
// set; the expected order below is not alphabetical, so the Json type keeps insertion order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(MarketProfileApplyResult, OptionalTextsAreLeftOutWhenAbsent) {
  MarketProfileApplyResult record = managed_record();
  // With managed_command and command_hint both unset, their keys are left out and 11 keys remain.
  EXPECT_EQ(keys_of(record.to_json()),
            (std::vector<std::string>{"app_id", "display_name", "profile", "model", "base_url",
                                      "config_dir", "files", "env_keys", "command_ready",
                                      "session_token_present", "api_key_visible"}));

  // A hint alone brings the count to 12 while managed_command stays absent, because the hint
  // clears the command.
  record = with_command_hint(record, "先安装");
  EXPECT_EQ(record.to_json().size(), 12u);
  EXPECT_FALSE(record.to_json().contains("managed_command"));

  // Setting the command after the hint shows where both optional keys sit: managed_command after
  // env_keys, command_hint after command_ready; each backslash is escaped once more on the wire.
  record.managed_command = "C:\\apps\\hermes.exe";
  EXPECT_EQ(json_wire_text(record.to_json()),
            "{\"app_id\":\"hermes_agent\",\"display_name\":\"Hermes Agent\",\"profile\":\"pro\","
            "\"model\":\"tovimera\",\"base_url\":\"http://127.0.0.1:9999/v1\","
            "\"config_dir\":\"/h/.hermes\",\"files\":[\"/h/.hermes/.env\"],"
            "\"env_keys\":[\"OPENAI_API_KEY\"],\"managed_command\":\"C:\\\\apps\\\\hermes.exe\","
            "\"command_ready\":false,\"command_hint\":\"先安装\",\"session_token_present\":true,"
            "\"api_key_visible\":false}");
}

TEST(MarketProfileApplyResult, WithCommandHintClearsTheCommandOnly) {
  MarketProfileApplyResult record = managed_record();
  record.managed_command = "hermes";
  record.command_ready = true;
  // The hint drops a set command and resets command_ready even when it was true, while the list
  // fields come across unchanged.
  const MarketProfileApplyResult hinted = with_command_hint(record, "hint");
  EXPECT_FALSE(hinted.managed_command.has_value());
  EXPECT_FALSE(hinted.command_ready);
  EXPECT_EQ(hinted.command_hint, "hint");
  EXPECT_EQ(hinted.files, record.files);
  EXPECT_EQ(hinted.env_keys, record.env_keys);
}

TEST(MarketCustomProfileApplyResult, EveryKeyInOrder) {
  // The custom record has no optional texts, so every field is always written.
  const MarketCustomProfileApplyResult record{
      .app_id = "claude_code",
      .display_name = "Claude Code",
      .provider_id = "my-provider",
      .model = "m",
      .base_url = "https://api.test",
      .config_dir = "/h/.claude",
      .files = {},
      .env_keys = {"A"},
      .api_key_visible = false,
  };
  // Every field appears in declaration order, and an empty files list is still written as an empty
  // array.
  EXPECT_EQ(json_wire_text(record.to_json()),
            "{\"app_id\":\"claude_code\",\"display_name\":\"Claude Code\","
            "\"provider_id\":\"my-provider\",\"model\":\"m\",\"base_url\":\"https://api.test\","
            "\"config_dir\":\"/h/.claude\",\"files\":[],\"env_keys\":[\"A\"],"
            "\"api_key_visible\":false}");
}

}  // namespace
}  // namespace tovimera
