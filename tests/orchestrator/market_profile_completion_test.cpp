/*
 * Checks how a market profile result is finished from a managed bundle's status: the managed
 * command is the first word of the bundle's command line, readiness follows launch_ready, and the
 * hint is picked from an app-specific ready text, the bundle's message, or the hint the writer
 * set.
 */
#include "orchestrator/market_profile_completion.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

// A record as a writer returns it, with no command fields filled; each case changes only app_id.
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
  // Ready bundles get a fixed hint (Claude Code its own, other apps a shared one) and their
  // message is ignored. Not ready with a command, the message becomes the hint even when empty.
  // With no command, a message with visible text is kept untrimmed, while a blank one (spaces,
  // U+3000) leaves the writer hint. An empty command line gives no managed command.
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
    // with_command_hint runs first, so the last case can show the writer hint surviving a blank
    // bundle message.
    record = complete_with_bundle_status(with_command_hint(record, "writer hint"), bundle);
    EXPECT_EQ(record.managed_command, c.command) << c.app_id << " " << c.message;
    EXPECT_EQ(record.command_ready, c.ready) << c.app_id;
    EXPECT_EQ(record.command_hint, c.hint) << c.app_id << " " << c.message;
  }
}

}  // namespace
}  // namespace tovimera
