// The market task records without any thread: app ids and names, the
// download progress rule and size texts (in any locale), the profile lines
// after an install, and the joined message of a deployment.
#include <gtest/gtest.h>

#include <limits>

#include "market/download_progress.h"
#include "market/market_task_apps.h"
#include "market/market_task_pipeline.h"
#include "market_task_fixtures.h"
#include "support/sandbox_locale.h"

namespace tovimera {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// Accepted names are trimmed of ASCII and Unicode blanks (U+3000, U+00A0) and lowered, and
// "Claude-Code", "ClaudeCode" and "claude_code" all become one id. A refusal quotes the trimmed,
// lowered text, so "  \t" shows as nothing, while "ÇODEX" shows as "Çodex": only its ASCII letters
// are lowered.
TEST(MarketTaskAppId, TheManagersOwnTable) {
  const struct {
    const char* requested;
    const char* app_id;
  } accepted[] = {
      {"codex", "codex"},
      {" CODEX\t", "codex"},
      {"OpenClaw", "openclaw"},
      {"dravik", "dravik"},
      {" Claude-Code ", "claude_code"},
      {"ClaudeCode", "claude_code"},
      {"claude_code", "claude_code"},
      {"HermesAgent", "hermes_agent"},
      {"hermes-agent", "hermes_agent"},
      {"\u3000hermes_agent\u00a0", "hermes_agent"},
  };
  // ASSERT before EXPECT, so a failed result is never dereferenced.
  for (const auto& c : accepted) {
    const Result<std::string> id = market_task_app_id(c.requested);
    ASSERT_TRUE(id.ok()) << c.requested << ": " << id.error();
    EXPECT_EQ(*id, c.app_id) << c.requested;
  }
  const struct {
    const char* requested;
    const char* error;
  } refused[] = {
      {"claude", "unknown market app: claude"},
      {"hermes", "unknown market app: hermes"},
      {"", "unknown market app: "},
      {"  \t", "unknown market app: "},
      {" Gemini ", "unknown market app: gemini"},
      {"claude code", "unknown market app: claude code"},
      {"ÇODEX", "unknown market app: Çodex"},
  };
  // Every refusal is kInvalidInput, whatever the text was.
  for (const auto& c : refused) {
    const Result<std::string> id = market_task_app_id(c.requested);
    ASSERT_FALSE(id.ok()) << c.requested;
    EXPECT_EQ(id.error(), c.error);
    EXPECT_EQ(id.error_code(), ErrorCode::kInvalidInput);
  }
}

// Only the exact lowercase ids have names; "Codex" and the empty string fall to the one
// unknown-app text.
TEST(MarketTaskAppId, DisplayNames) {
  EXPECT_EQ(market_app_display_name("codex"), "Codex 桌面端");
  EXPECT_EQ(market_app_display_name("openclaw"), "OpenClaw");
  EXPECT_EQ(market_app_display_name("claude_code"), "Claude Code");
  EXPECT_EQ(market_app_display_name("hermes_agent"), "Hermes Agent");
  EXPECT_EQ(market_app_display_name("dravik"), "Dravik");
  EXPECT_EQ(market_app_display_name("Codex"), "未知应用");
  EXPECT_EQ(market_app_display_name(""), "未知应用");
}

// With a known, nonzero total the percent is written × 90 / total, truncated and held within
// 1..90: 1,500,000 of 3,000,000 gives 45, 66,666 gives 1.99998 and so 1. An unknown or zero total
// always shows 8. A product that overflows saturates at kMax: 2^60 × 90 becomes kMax, and kMax /
// 2^61 truncates to 7, while kMax / 90 × 90 still fits and gives 90.
TEST(DownloadProgress, Percent) {
  const struct {
    uint64_t written;
    std::optional<uint64_t> total;
    int percent;
  } cases[] = {
      {1'500'000, 3'000'000, 45},
      {1'000, 3'000'000, 1},  // 0 shows as 1
      {0, 100, 1},
      {66'666, 3'000'000, 1},  // 1.99998
      {66'667, 3'000'000, 2},
      {3'000'000, 3'000'000, 90},
      {4'000'000, 3'000'000, 90},  // more than declared: still below "verifying"
      {5, std::nullopt, 8},
      {0, std::nullopt, 8},
      {5, 0, 8},
      // written × 90 overflows: the largest number, not a wrapped one (5).
      {uint64_t{1} << 60, uint64_t{1} << 61, 7},
      {kMax, kMax, 1},
      {kMax / 90, kMax / 90, 90},
  };
  // The message names the case, with "unknown" for an absent total.
  for (const auto& c : cases) {
    EXPECT_EQ(download_progress_percent(c.written, c.total), c.percent)
        << c.written << " of " << (c.total ? std::to_string(*c.total) : "unknown");
  }
}

// Below 1024 the text is whole bytes, below 1,048,576 it is KB, beyond that MB, always with one
// decimal rounded half to even. 1,048,575 / 1024 is 1023.999, which rounds up to 1024.0 KB without
// moving to MB, and kMax / 2^20 rounds to 2^44.
TEST(DownloadProgress, SizeTexts) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1'000, "1000 B"},
      {1'023, "1023 B"},
      {1'024, "1.0 KB"},
      {1'126, "1.1 KB"},
      {1'280, "1.2 KB"},  // 1.25: a tie goes to the even digit
      {1'792, "1.8 KB"},  // 1.75
      {2'304, "2.2 KB"},  // 2.25
      {1'048'575, "1024.0 KB"},
      {1'048'576, "1.0 MB"},
      {1'310'720, "1.2 MB"},  // 1.25
      {2'883'584, "2.8 MB"},  // 2.75
      {1'500'000, "1.4 MB"},
      {3'000'000, "2.9 MB"},
      {kMax, "17592186044416.0 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(download_size_text(c.bytes), c.text) << c.bytes;
}

// updated_at is set from the clock, so it is only checked to be a plausible Unix time and then
// zeroed, which lets the whole dump compare exactly.
TEST(DownloadProgress, RecordOfOneRead) {
  const MarketTaskStatus half =
      download_progress_record("claude_code", MarketAction::kInstall, 1'500'000, 3'000'000);
  Json json = half.to_json();
  EXPECT_GT(json["updated_at"].get<uint64_t>(), 1'600'000'000u);
  json["updated_at"] = 0;
  EXPECT_EQ(json.dump(),
            R"({"app_id":"claude_code","action":"install","display_name":"Claude Code",)"
            R"("phase":"downloading","progress":45,"downloaded_bytes":1500000,)"
            R"("total_bytes":3000000,"message":"正在下载：1.4 MB / 2.9 MB","install_command":null,)"
            R"("installer_pid":null,"error":null,"updated_at":0})");

  // With no total the progress is the fixed 8 and the message says the size is unknown.
  const MarketTaskStatus unknown =
      download_progress_record("codex", MarketAction::kUpdate, 1'000, std::nullopt);
  EXPECT_EQ(unknown.action, "update");
  EXPECT_EQ(unknown.display_name, "Codex 桌面端");
  EXPECT_EQ(unknown.progress, 8);
  EXPECT_EQ(unknown.total_bytes, std::nullopt);
  EXPECT_EQ(unknown.message, "正在下载：1000 B / 未知大小");
}

// The page shows what a German user's GTK locale would make of printf's
// "%.1f": the sizes keep their point.
TEST(DownloadProgress, SizesKeepTheirPointUnderACommaLocale) {
  // The case is skipped where localedef is absent, but any other failure to set up the locale
  // fails it.
  testing::SandboxLocale german;
  if (german.localedef_missing()) GTEST_SKIP() << testing::SandboxLocale::kMissingText;
  ASSERT_EQ(german.failure(), "");

  const MarketTaskStatus record =
      download_progress_record("claude_code", MarketAction::kInstall, 1'500'000, 3'000'000);
  EXPECT_EQ(record.message, "正在下载：1.4 MB / 2.9 MB");
  EXPECT_EQ(download_size_text(1'280), "1.2 KB");
  EXPECT_EQ(download_size_text(1'048'575), "1024.0 KB");
}

// An absent extra, an empty one, or one made only of blanks (U+3000 included) leaves the message
// as it is. Any other extra follows a full-width semicolon untrimmed, even after an empty message.
TEST(JoinTaskMessage, TheProfileLineFollowsAFullWidthSemicolon) {
  const struct {
    const char* message;
    std::optional<std::string> extra;
    const char* joined;
  } cases[] = {
      {"deployed", std::nullopt, "deployed"},
      {"deployed", "", "deployed"},
      {"deployed", " \t\u3000", "deployed"},
      {"deployed", "已安装并写入 Codex 配置：m", "deployed；已安装并写入 Codex 配置：m"},
      {"deployed", " kept as it is ", "deployed； kept as it is "},
      {"", "line", "；line"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_task_message(c.message, c.extra), c.joined);
}

// A success line names the model that FakeProfiles reports; a login error leads to the login line;
// any other error is quoted as it came. The dravik cases show that "Please login first" and
// "please  login first" both fall to the failure line.
TEST(RefreshProfileAfterInstall, LinesByAppAndOutcome) {
  const struct {
    const char* app_id;
    std::optional<std::string> error;
    const char* line;
  } cases[] = {
      {"codex", std::nullopt, "已安装并写入 Codex 配置：gpt-test"},
      {"codex", "please login first", "已安装；登录后会自动写入 Codex 配置"},
      {"codex", "orchestrator lock poisoned",
       "已安装；Codex 配置刷新失败：orchestrator lock poisoned"},
      {"openclaw", std::nullopt, "已安装并写入 OpenClaw 配置：gpt-test"},
      {"openclaw", "please login first", "已安装；登录后会自动写入 OpenClaw 配置"},
      {"openclaw", "disk full", "已安装；OpenClaw 配置刷新失败：disk full"},
      {"claude_code", std::nullopt, "已安装并写入托米拉配置：托米拉 claude_code / gpt-test"},
      {"hermes_agent", "session: please login first!", "已安装；登录后会自动写入托米拉配置"},
      {"dravik", "Please login first", "已安装；配置刷新失败：Please login first"},
      {"dravik", "please  login first", "已安装；配置刷新失败：please  login first"},
  };
  // Each case gets fresh profiles, so calls holds exactly the one refresh made for that app id.
  for (const auto& c : cases) {
    testing::FakeProfiles profiles;
    profiles.error = c.error;
    EXPECT_EQ(refresh_profile_after_install(&profiles, c.app_id), c.line) << c.app_id;
    EXPECT_EQ(profiles.calls, std::vector<std::string>{c.app_id});
  }

  // An app without a profile line, or a null profile store, gives no line, and the unknown app
  // causes no refresh call.
  testing::FakeProfiles profiles;
  EXPECT_EQ(refresh_profile_after_install(&profiles, "gemini"), std::nullopt);
  EXPECT_TRUE(profiles.calls.empty());
  EXPECT_EQ(refresh_profile_after_install(nullptr, "codex"), std::nullopt);
}

}  // namespace
}  // namespace tovimera
