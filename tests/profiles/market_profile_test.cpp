/*
 * Tests the market profile entry points for the claude_code, hermes_agent and dravik app ids: app
 * id normalization, the order in which managed and custom writes check their input, where the
 * written settings land and how each app's managed marker is read. Each test runs inside the
 * sandbox home, so folders still absent afterwards show that a refused request wrote nothing.
 * Failing cases are tables whose expected value is the exact error text, so a change in check
 * order shows up as a different message.
 */
#include "profiles/market_profile.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// Expected refusal for a dravik custom request once every earlier field check has passed.
constexpr const char* kDravikRefusal =
    "Dravik 已强制绑定托米拉账号体系，请先登录托米拉，然后使用“一键配置托米拉 API”；Dravik "
    "不支持用户自定义 API。";

TEST(NormalizeProfileAppId, Table) {
  struct Case {
    const char* input;
    const char* want;  // app id, or the error text
    bool ok;
  };
  // Trimming covers spaces, tabs and the ideographic space, and known spellings with '-' or no
  // separator map to the canonical id; a rejected id is echoed trimmed and lowercased with
  // non-ASCII letters kept, as "  " gives an empty name and "CLAUDE_CODE_Ü" gives "claude_code_Ü",
  // while an inner space is kept.
  const Case cases[] = {
      {" Claude-Code ", "claude_code", true},
      {"CLAUDECODE", "claude_code", true},
      {"claude_code", "claude_code", true},
      {"Dravik-AI", "dravik", true},
      {"dravik_ai", "dravik", true},
      {"\tdravik\u3000", "dravik", true},
      {"hermesagent", "hermes_agent", true},
      {"Hermes-Agent", "hermes_agent", true},
      {"claude", "unsupported market profile app: claude", false},
      {" Hermes ", "unsupported market profile app: hermes", false},
      {"hermes agent", "unsupported market profile app: hermes agent", false},
      {"openclaw", "unsupported market profile app: openclaw", false},
      {"  ", "unsupported market profile app: ", false},
      {"CLAUDE_CODE_Ü", "unsupported market profile app: claude_code_Ü", false},
  };
  for (const Case& c : cases) {
    Result<std::string> id = normalize_profile_app_id(c.input);
    ASSERT_EQ(id.ok(), c.ok) << c.input;
    // One want column serves both outcomes: the normalized id on success, the error text on
    // failure.
    EXPECT_EQ(c.ok ? *id : id.error(), c.want) << c.input;
  }
}

TEST(WriteManagedMarketProfile, CheckOrderAndHandOver) {
  struct Case {
    const char* app_id;
    const char* plan;
    const char* token;
    const char* error;
  };
  // The token is checked before the app id (the first case fails on the token although claude is
  // unsupported), then the app id, then the plan, which is case sensitive: "Pro" and an empty plan
  // fail.
  const Case cases[] = {
      {"claude", "pro", "  ", "missing TOVIMERA session token"},
      {"claude", "pro", "tok", "unsupported market profile app: claude"},
      {"hermes_agent", "Pro", "tok", "unsupported profile"},
      {"dravik", "", "tok", "unsupported profile"},
  };
  for (const Case& c : cases) {
    Result<MarketProfileApplyResult> result = write_managed_market_profile(c.app_id, c.plan, c.token);
    ASSERT_FALSE(result.ok()) << c.app_id;
    EXPECT_EQ(result.error(), c.error) << c.app_id;
  }
  // None of the refused calls created the .tovimera folder under the sandbox home.
  EXPECT_FALSE(fs::exists(sandbox().home() / ".tovimera"));

  for (const char* app : {"Claude-Code", "hermes-agent", "DRAVIK"}) {
    // The token arrives with surrounding spaces and a newline; the reads below show it written
    // trimmed, and each accepted spelling is reported managed afterwards.
    Result<MarketProfileApplyResult> result = write_managed_market_profile(app, "plus", " tok-7 \n");
    ASSERT_TRUE(result.ok()) << app << ": " << result.error();
    EXPECT_EQ(result->profile, "plus");
    EXPECT_EQ(Result<bool>(market_profile_is_managed(app)).value(), true) << app;
  }
  const Json settings = Json::parse(read_file(sandbox().home() / ".claude" / "settings.json"));
  EXPECT_EQ(settings["env"]["ANTHROPIC_AUTH_TOKEN"], "tok-7");
  // hermes_agent receives the token as a quoted OPENAI_API_KEY line in its .env.
  EXPECT_NE(read_file(sandbox().home() / ".hermes" / ".env").find("OPENAI_API_KEY=\"tok-7\"\n"),
            std::string::npos);
}

TEST(WriteCustomMarketProfile, CheckOrderTable) {
  struct Case {
    MarketCustomProfileRequest request;
    const char* error;
  };
  // Checks run app id, provider_id, model, base_url, api_key and then protocol; protocol matching
  // is case sensitive and echoes the trimmed text, and the dravik refusal comes only after a valid
  // (here empty) protocol, so an invalid protocol for dravik still reports the protocol error.
  const Case cases[] = {
      {{"claude", "bad.id", "", "", "", "x"}, "unsupported market profile app: claude"},
      {{"dravik", "bad.id", "", "", "", "x"}, "provider_id only supports letters, numbers and '-'"},
      {{"dravik", "p", "", "", "", "x"}, "model is required"},
      {{"hermes_agent", "p", "", "", "", "x"}, "model is required"},
      {{"hermes_agent", "p", "m", "ftp://a", "", "x"}, "base_url must start with http:// or https://"},
      {{"hermes_agent", "p", "m", "http://a", "", "x"}, "api_key is required"},
      {{"hermes_agent", "p", "m", "http://a", "k", "OpenAI"}, "unsupported protocol: OpenAI"},
      {{"claude_code", "p", "m", "http://a", "k", " anthropic-messages "},
       "unsupported protocol: anthropic-messages"},
      {{"dravik", "p", "m", "http://a", "k", "x"}, "unsupported protocol: x"},
      {{" Dravik-AI ", "p", "m", "http://a", "k", ""}, kDravikRefusal},
  };
  for (const Case& c : cases) {
    Result<MarketCustomProfileApplyResult> result = write_custom_market_profile(c.request);
    ASSERT_FALSE(result.ok()) << c.request.app_id;
    EXPECT_EQ(result.error(), c.error) << c.request.app_id << " " << c.request.protocol;
  }
  // No refused request created any of the three config folders.
  EXPECT_FALSE(fs::exists(sandbox().home() / ".claude"));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".hermes"));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".tovimera"));
}

TEST(WriteCustomMarketProfile, ProtocolReachesHermesOnly) {
  const fs::path env = sandbox().home() / ".hermes" / ".env";
  struct Case {
    const char* protocol;
    const char* first_line;
  };
  // Empty and openai-compatible protocols give an OPENAI_API_KEY first line and both anthropic
  // forms an ANTHROPIC_AUTH_TOKEN one, with surrounding whitespace trimmed before matching.
  const Case cases[] = {
      {"", "OPENAI_API_KEY=\"k\""},
      {" openai-compatible ", "OPENAI_API_KEY=\"k\""},
      {" anthropic-compatible\t", "ANTHROPIC_AUTH_TOKEN=\"k\""},
      {"anthropic", "ANTHROPIC_AUTH_TOKEN=\"k\""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_custom_market_profile({"hermes_agent", "p", "m", "http://a", "k", c.protocol}).ok());
    const std::string text = read_file(env);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line) << c.protocol;
  }

  const fs::path settings = sandbox().home() / ".claude" / "settings.json";
  // For claude_code the protocol has no effect: the settings written under openai and anthropic
  // are byte-identical, and a custom write leaves the app not managed.
  ASSERT_TRUE(write_custom_market_profile({"claude_code", "p", "m", "http://a", "k", "openai"}).ok());
  const std::string with_openai = read_file(settings);
  ASSERT_TRUE(write_custom_market_profile({"claude_code", "p", "m", "http://a", "k", "anthropic"}).ok());
  EXPECT_EQ(read_file(settings), with_openai);
  EXPECT_EQ(Result<bool>(market_profile_is_managed("claude_code")).value(), false);
}

TEST(MarketProfileIsManaged, PerAppMarkers) {
  const fs::path home = sandbox().home();
  const fs::path claude = home / ".claude" / "settings.json";
  const fs::path hermes = home / ".tovimera" / "hermes-agent" / "tovimera.json";
  const fs::path dravik = home / ".tovimera" / "dravik" / "tovimera-profile.json";
  struct Case {
    const char* app;
    fs::path file;
    const char* content;  // nullptr: missing; "<dir>": a folder in its place
    bool managed;
  };
  // Only a top-level object whose managedBy is exactly "tovimera" counts; a missing file, a folder
  // in its place, truncated JSON, an array, invalid UTF-8 or a differently cased value all give
  // false rather than an error, and for hermes_agent and dravik the marker lives under .tovimera.
  const Case cases[] = {
      {"claude_code", claude, nullptr, false},
      {"claude_code", claude, "{\"managedBy\":\"tovimera\"}", true},
      {"claude_code", claude, "{\"managedBy\":\"user-custom\"}", false},
      {"claude_code", claude, "{\"managedBy\":", false},
      {"claude_code", claude, "[{\"managedBy\":\"tovimera\"}]", false},
      {"claude_code", claude, "<dir>", false},
      {"claude_code", claude, "{\"managedBy\":\"tovimera\",\"x\":\"\xff\"}", false},
      {"hermes_agent", hermes, nullptr, false},
      {"hermes_agent", hermes, "{\"managedBy\":\"tovimera\"}", true},
      {"hermes_agent", hermes, "<dir>", false},
      {"dravik", dravik, nullptr, false},
      {"dravik", dravik, "{\"managedBy\":\"TOVIMERA\"}", false},
      {"dravik", dravik, "{\"managedBy\":\"tovimera\"}", true},
      {"dravik", dravik, "<dir>", false},
  };
  for (const Case& c : cases) {
    // Clearing first makes each case start from a missing file whatever the previous case left
    // there.
    fs::remove_all(c.file);
    if (c.content && std::string(c.content) == "<dir>") fs::create_directories(c.file);
    else if (c.content) write_file(c.file, c.content);
    Result<bool> managed = market_profile_is_managed(c.app);
    ASSERT_TRUE(managed.ok()) << c.app;
    EXPECT_EQ(*managed, c.managed) << c.app << " " << (c.content ? c.content : "(missing)");
  }
  // An unknown app id yields an error, not false.
  EXPECT_EQ(market_profile_is_managed("claude").error(), "unsupported market profile app: claude");

  // Only the default Claude Code home counts, wherever the writers went.
  fs::remove_all(claude);
  // Moving the claude_code home elsewhere and marking the file there still reads false.
  set_env("TOVIMERA_CLAUDE_CODE_HOME", (sandbox().root() / "elsewhere").string());
  write_file(sandbox().root() / "elsewhere" / "settings.json", "{\"managedBy\":\"tovimera\"}");
  EXPECT_FALSE(*market_profile_is_managed("claude_code"));
}

}  // namespace
}  // namespace tovimera
