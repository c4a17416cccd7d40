#include "profiles/market_profile_records.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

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

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(MarketProfileApplyResult, OptionalTextsAreLeftOutWhenAbsent) {
  MarketProfileApplyResult record = managed_record();
  EXPECT_EQ(keys_of(record.to_json()),
            (std::vector<std::string>{"app_id", "display_name", "profile", "model", "base_url",
                                      "config_dir", "files", "env_keys", "command_ready",
                                      "session_token_present", "api_key_visible"}));

  record = with_command_hint(record, "先安装");
  EXPECT_EQ(record.to_json().size(), 12u);
  EXPECT_FALSE(record.to_json().contains("managed_command"));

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
  const MarketProfileApplyResult hinted = with_command_hint(record, "hint");
  EXPECT_FALSE(hinted.managed_command.has_value());
  EXPECT_FALSE(hinted.command_ready);
  EXPECT_EQ(hinted.command_hint, "hint");
  EXPECT_EQ(hinted.files, record.files);
  EXPECT_EQ(hinted.env_keys, record.env_keys);
}

TEST(MarketProfileApplyResult, CompletionFromTheBundleStatus) {
  struct Case {
    const char* app_id;
    std::vector<std::string> command_line;
    bool launch_ready;
    std::string message;
    std::optional<std::string> command;
    bool ready;
    std::string hint;
  };
  const Case cases[] = {
      {"claude_code", {"claude.cmd", "--x"}, true, "ignored", "claude.cmd", true,
       "Claude Code 命令已准备；如当前 CMD 仍找不到 claude，请重新打开命令行窗口。"},
      {"dravik", {"dravik.exe"}, true, "", "dravik.exe", true,
       "托管命令已准备；如当前命令行仍找不到，请重新打开命令行窗口。"},
      {"hermes_agent", {"hermes"}, false, "", "hermes", false, ""},
      {"hermes_agent", {"hermes"}, false, "未校验", "hermes", false, "未校验"},
      {"dravik", {}, false, "  not installed ", std::nullopt, false, "  not installed "},
      {"dravik", {}, false, " \u3000", std::nullopt, false, "writer hint"},
  };
  for (const Case& c : cases) {
    MarketProfileApplyResult record = managed_record();
    record.app_id = c.app_id;
    ManagedAppBundleStatus bundle;
    bundle.command = c.command_line;
    bundle.launch_ready = c.launch_ready;
    bundle.message = c.message;
    record = complete_with_bundle_status(with_command_hint(record, "writer hint"), bundle);
    EXPECT_EQ(record.managed_command, c.command) << c.app_id << " " << c.message;
    EXPECT_EQ(record.command_ready, c.ready) << c.app_id;
    EXPECT_EQ(record.command_hint, c.hint) << c.app_id << " " << c.message;
  }
}

TEST(MarketCustomProfileApplyResult, EveryKeyInOrder) {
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
  EXPECT_EQ(json_wire_text(record.to_json()),
            "{\"app_id\":\"claude_code\",\"display_name\":\"Claude Code\","
            "\"provider_id\":\"my-provider\",\"model\":\"m\",\"base_url\":\"https://api.test\","
            "\"config_dir\":\"/h/.claude\",\"files\":[],\"env_keys\":[\"A\"],"
            "\"api_key_visible\":false}");
}

}  // namespace
}  // namespace tovimera
