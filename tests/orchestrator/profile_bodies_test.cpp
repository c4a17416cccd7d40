// The five profile bodies and the quiet Codex refresh in a sandbox home:
// the real writers, what each stores and logs (never the token or the
// user's key), the launch command taken from the app's bundle, the custom
// app id rule with the Dravik refusal, and the per-tool write lock that
// keeps two threads from writing one tool's files at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>

#include "codex/codex_homes.h"
#include "orchestrator/market_app_id.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/profile_write_locks.h"
#include "orchestrator_fixture.h"
#include "profiles/openclaw_profile.h"
#include "support/error_of.h"
#include "support/eventually.h"
#include "support/lock_waiter.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::fault_while_holding_the_lock;
using testing::history_line;
using testing::log_file;
using testing::log_messages;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::sign_in;
using testing::signed_in_session;
using testing::TestClock;
using testing::test_orchestrator;
using testing::unset_env;
using testing::write_file;
using Lines = std::vector<std::string>;

// Passed to every custom write; expect_no_secret_in_log checks it never reaches the log.
constexpr const char* kUserApiKey = "sk-user-very-secret";

// The OpenClaw config in the sandbox home, which the log lines name.
fs::path openclaw_config() { return sandbox().home() / ".openclaw" / "openclaw.json"; }

// A missing log counts as passing; otherwise neither the session token of signed_in_session nor
// the user key may appear anywhere in it.
void expect_no_secret_in_log() {
  if (!fs::exists(log_file())) return;
  const std::string log = read_file(log_file());
  EXPECT_EQ(log.find(signed_in_session().session_token), std::string::npos);
  EXPECT_EQ(log.find(kUserApiKey), std::string::npos);
}

// clock_ is declared before orchestrator_, so it is already built when the orchestrator takes its
// clock.
class ProfileBodiesTest : public ::testing::Test {
 protected:
  TestClock clock_;
  Orchestrator orchestrator_ = test_orchestrator(clock_);
};

// Signed out, the three managed applies refuse before writing anything: no Codex home, no
// .openclaw or .claude folder and no log line.
TEST_F(ProfileBodiesTest, ManagedAppliesWhileSignedOutTouchNothing) {
  EXPECT_EQ(error_of(orchestrator_.apply_current_codex_profile()), "please login first");
  EXPECT_EQ(error_of(orchestrator_.apply_current_openclaw_profile()), "please login first");
  EXPECT_EQ(error_of(orchestrator_.apply_current_market_profile("claude_code")),
            "please login first");
  EXPECT_FALSE(fs::exists(default_managed_codex_home()));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".openclaw"));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".claude"));
  EXPECT_TRUE(log_messages().empty());
}

TEST_F(ProfileBodiesTest, ManagedCodexWriteLogsThenRefreshesTheHistory) {
  sign_in(orchestrator_);
  Result<SwitchCoreResult> written = orchestrator_.apply_current_codex_profile();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->plan, "pro");
  EXPECT_EQ(written->config_path, (default_managed_codex_home() / "config.toml").string());
  EXPECT_TRUE(fs::exists(default_managed_codex_home() / "auth.json"));
  // The apply's own line comes first, then the history refresh line it triggers, which also fills
  // codex_history in the status.
  EXPECT_EQ(log_messages(),
            (Lines{"switch-core applied provider=" + written->provider_id +
                       " plan=pro model=" + written->model + " config=" + written->config_path +
                       " native_frontend_visible=false",
                   history_line("switch-core")}));
  EXPECT_TRUE(orchestrator_.get_status()->codex_history.has_value());
  expect_no_secret_in_log();
}

// TOVIMERA_CODEX_HOME pointing at the personal .codex folder is ignored; the managed write still
// goes to the default managed home.
TEST_F(ProfileBodiesTest, PersonalCodexHomeInTheEnvironmentIsNeverWritten) {
  const fs::path personal = sandbox().home() / ".codex";
  set_env("TOVIMERA_CODEX_HOME", personal.string());
  sign_in(orchestrator_);
  Result<SwitchCoreResult> written = orchestrator_.apply_current_codex_profile();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->codex_home, default_managed_codex_home().string());
  EXPECT_TRUE(fs::exists(default_managed_codex_home() / "config.toml"));
}

// A managed apply is written, stored in the status and shown with the same JSON; a custom apply
// afterwards leaves the files unmanaged and clears the stored profile. The provider My_Provider is
// logged as my-provider.
TEST_F(ProfileBodiesTest, ManagedOpenClawIsStoredAndACustomOneClearsIt) {
  sign_in(orchestrator_);
  Result<OpenClawProfileApplyResult> managed = orchestrator_.apply_current_openclaw_profile();
  ASSERT_TRUE(managed.ok()) << managed.error();
  EXPECT_TRUE(openclaw_profile_is_managed());
  Result<RuntimeStatus> shown = orchestrator_.get_status();
  ASSERT_TRUE(shown->openclaw_profile.has_value());
  EXPECT_EQ(shown->openclaw_profile->to_json(), managed->to_json());

  Result<OpenClawCustomProfileApplyResult> custom = orchestrator_.apply_custom_openclaw_profile(
      "My_Provider", "gpt-x", "https://api.example.test/v1", kUserApiKey, "openai");
  ASSERT_TRUE(custom.ok()) << custom.error();
  EXPECT_FALSE(openclaw_profile_is_managed());
  EXPECT_FALSE(orchestrator_.get_status()->openclaw_profile.has_value());

  EXPECT_EQ(log_messages(),
            (Lines{"openclaw-profile applied provider=tovimera plan=pro model=" + managed->model +
                       " config=" + openclaw_config().string() + " api_key_visible=false",
                   "openclaw custom profile applied provider=my-provider model=gpt-x config=" +
                       openclaw_config().string() + " api_key_visible=false"}));
  expect_no_secret_in_log();
}

// A rejected base URL and an unsupported market app both fail without a log line or a change to
// the stored profile.
TEST_F(ProfileBodiesTest, FailedWritesStoreAndLogNothing) {
  sign_in(orchestrator_);
  ASSERT_TRUE(orchestrator_.apply_current_openclaw_profile().ok());
  // Counted after the managed apply, so only lines from the two failures could raise it.
  const size_t lines = log_messages().size();
  const Result<OpenClawCustomProfileApplyResult> custom =
      orchestrator_.apply_custom_openclaw_profile("p", "m", "ftp://x", kUserApiKey, "");
  EXPECT_EQ(error_of(custom), "base_url must start with http:// or https://");
  // The managed profile stays shown: the custom write never happened.
  EXPECT_TRUE(orchestrator_.get_status()->openclaw_profile.has_value());
  EXPECT_EQ(error_of(orchestrator_.apply_current_market_profile("codex")),
            "unsupported market profile app: codex");
  EXPECT_EQ(log_messages().size(), lines);
}

TEST_F(ProfileBodiesTest, UnwritableLogIsTheReplyAndTheOpenClawStatusStays) {
  sign_in(orchestrator_);
  write_file(log_file().parent_path(), "a file where the log folder belongs");
  // A file sits where the log folder goes, so the log write fails after the profile files are
  // written; only that the call fails is checked, not its text.
  EXPECT_NE(error_of(orchestrator_.apply_current_openclaw_profile()), "(no error)");
  // The files are written; the status does not claim them.
  EXPECT_TRUE(openclaw_profile_is_managed());
  EXPECT_FALSE(orchestrator_.get_status()->openclaw_profile.has_value());
}

// With the bundle enabled and a command set, Claude-Code becomes claude_code, the managed command
// is the first word of the command line, and the hint is the Claude Code ready text.
TEST_F(ProfileBodiesTest, MarketProfileTakesItsLaunchCommandFromTheBundle) {
  sign_in(orchestrator_);
  set_env("TOVIMERA_CLAUDE_CODE_ENABLED", "1");
  set_env("VIMERA_CLAUDE_CODE_CMD", "claude.cmd  --resume");
  Result<MarketProfileApplyResult> ready = orchestrator_.apply_current_market_profile("Claude-Code");
  ASSERT_TRUE(ready.ok()) << ready.error();
  EXPECT_EQ(ready->app_id, "claude_code");
  EXPECT_EQ(ready->managed_command, "claude.cmd");
  EXPECT_TRUE(ready->command_ready);
  EXPECT_EQ(ready->command_hint,
            "Claude Code 命令已准备；如当前 CMD 仍找不到 claude，请重新打开命令行窗口。");

  // Without a command the bundle's own message is the hint.
  unset_env("VIMERA_CLAUDE_CODE_CMD");
  unset_env("TOVIMERA_CLAUDE_CODE_ENABLED");
  Result<MarketProfileApplyResult> not_ready =
      orchestrator_.apply_current_market_profile("claude_code");
  ASSERT_TRUE(not_ready.ok()) << not_ready.error();
  EXPECT_EQ(not_ready->managed_command, std::nullopt);
  EXPECT_FALSE(not_ready->command_ready);
  EXPECT_EQ(not_ready->command_hint, "Claude Code optional bundle is disabled");

  // Both log lines share this prefix; only the ready apply adds command=claude.cmd.
  const std::string prefix = "market-profile applied app=claude_code provider=tovimera plan=pro model=" +
                             ready->model + " config_dir=" + ready->config_dir +
                             " api_key_visible=false";
  EXPECT_EQ(log_messages(), (Lines{prefix + " command=claude.cmd", prefix}));
  expect_no_secret_in_log();
}

TEST_F(ProfileBodiesTest, CustomMarketProfileFollowsBothAppIdRules) {
  struct Case {
    const char* app_id;
    const char* want_error;  // nullptr: written
  };
  // Each id is first normalized: every Dravik spelling is refused with its own message and an
  // unknown id fails with its normalized form. claude and Open-Claw pass that step but the writer
  // refuses them, showing the id only trimmed and lowercased, with the hyphen kept.
  const Case cases[] = {
      {"Dravik-AI",
       "Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。"},
      {" dravik_ai ",
       "Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。"},
      {"DRAVIK", "Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。"},
      {"Some-App", "unsupported market app: some_app"},
      // Accepted here, then refused by the writer's own rule.
      {"claude", "unsupported market profile app: claude"},
      {"Open-Claw", "unsupported market profile app: open-claw"},
      {"Claude-Code", nullptr},
      {" HERMES-AGENT ", nullptr},
  };
  for (const Case& c : cases) {
    // No sign-in happens in this test, so custom market writes do not need one.
    Result<MarketCustomProfileApplyResult> written = orchestrator_.apply_custom_market_profile(
        c.app_id, "my-llm", "gpt-x", "https://api.example.test", kUserApiKey, "openai");
    if (c.want_error) {
      EXPECT_EQ(error_of(written), c.want_error) << c.app_id;
    } else {
      EXPECT_TRUE(written.ok()) << c.app_id << ": " << written.error();
    }
  }
  // Only the two written profiles logged; no sign-in was needed.
  EXPECT_EQ(log_messages(),
            (Lines{"market custom profile applied app=claude_code provider=my-llm model=gpt-x "
                   "config_dir=" + (sandbox().home() / ".claude").string() + " api_key_visible=false",
                   "market custom profile applied app=hermes_agent provider=my-llm model=gpt-x "
                   "config_dir=" + (sandbox().home() / ".hermes").string() + " api_key_visible=false"}));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".config" / "opencode"));
  expect_no_secret_in_log();
}

// normalize_market_app_id trims (U+3000 included), lowercases, turns hyphens into underscores and
// looks the result up in its own alias table; ids outside it fail, and the message shows the
// converted id.
TEST(MarketAppIdTest, OwnTableAfterTrimLowerAndHyphens) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"codex", "codex"},           {" CODEX\t", "codex"},
      {"openclaw", "openclaw"},     {"open-claw", "openclaw"},
      {"Open_Claw", "openclaw"},    {"claude", "claude_code"},
      {"ClaudeCode", "claude_code"}, {"Claude-Code", "claude_code"},
      {"hermes", "hermes_agent"},   {"HermesAgent", "hermes_agent"},
      {"HERMES-AGENT", "hermes_agent"}, {"dravik", "dravik"},
      {"Dravik-AI", "dravik"},      {"\u3000dravik_ai ", "dravik"},
  };
  for (const Case& c : cases) {
    Result<std::string> normalized = normalize_market_app_id(c.in);
    ASSERT_TRUE(normalized.ok()) << c.in << ": " << normalized.error();
    EXPECT_EQ(*normalized, c.want) << c.in;
  }
  // Lowercasing touches ASCII only, so É stays upper case; inner spaces stay and a double hyphen
  // gives a double underscore.
  for (const auto& [in, error] : std::vector<std::pair<std::string, std::string>>{
           {"claude code", "unsupported market app: claude code"},
           {" Open--Claw ", "unsupported market app: open__claw"},
           {"", "unsupported market app: "},
           {"ÉCODEX", "unsupported market app: Écodex"},
       }) {
    EXPECT_EQ(error_of(normalize_market_app_id(in)), error) << in;
  }
}

// refresh_codex_profile logs each skip with its reason and still returns success, once when signed
// out and once when a user-written config.toml is present.
TEST_F(ProfileBodiesTest, QuietCodexRefreshLogsAnyFailureAndSucceeds) {
  // Signed out: the refusal is logged with the reason.
  EXPECT_TRUE(orchestrator_.refresh_codex_profile("launch_codex").ok());
  // Signed in, with the user's own configuration in the Codex home.
  sign_in(orchestrator_);
  // A config written by the user rather than by the managed writer; the refresh must leave it as
  // it is.
  write_file(default_managed_codex_home() / "config.toml", "model = \"o3\"\n");
  EXPECT_TRUE(orchestrator_.refresh_codex_profile("login").ok());
  EXPECT_EQ(read_file(default_managed_codex_home() / "config.toml"), "model = \"o3\"\n");
  const Lines lines = log_messages();
  // Exactly two lines: neither skip logs a history refresh or anything else.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "codex profile refresh skipped during launch_codex to protect personal config: "
            "please login first");
  // Only the start is fixed, since the reason may carry more text after it.
  EXPECT_TRUE(lines[1].starts_with("codex profile refresh skipped during login to protect "
                                   "personal config: existing Codex config is not managed by "
                                   "TOVIMERA"))
      << lines[1];

  // Only a lock (or log) failure is returned.
  fault_while_holding_the_lock(orchestrator_);
  // Unlike a skip, a poisoned lock is returned as the error.
  EXPECT_EQ(error_of(orchestrator_.refresh_codex_profile("login")), "orchestrator lock poisoned");
}

// A worker's managed write waits while another thread writes the same tool,
// without holding the state lock, and then writes.
TEST_F(ProfileBodiesTest, WritesOfOneToolWaitForEachOtherOutsideTheStateLock) {
  sign_in(orchestrator_);
  // The test takes the OpenClaw write mutex itself and acts as the other writer.
  std::unique_lock<std::mutex> other_writer(profile_write_mutex(ProfileTool::kOpenClaw));
  const Orchestrator worker_copy = orchestrator_;
  // The worker runs on a copy, which shares the state, in its own thread.
  std::future<Result<OpenClawProfileApplyResult>> worker = std::async(
      std::launch::async, [worker_copy] { return worker_copy.apply_current_openclaw_profile(); });
  // Polls until some thread is blocked on the held mutex, meaning the worker reached the write and
  // waits there.
  EXPECT_TRUE(
      testing::eventually([&] { return testing::some_thread_waits_for(*other_writer.mutex()); }))
      << "the worker never waited for the other writer";
  // No config yet: the worker has not written while the mutex is held.
  EXPECT_FALSE(fs::exists(openclaw_config()));
  // The state lock is free meanwhile, and another tool is not held up.
  EXPECT_TRUE(orchestrator_.get_status().ok());
  // Claude Code has its own mutex, so this write finishes while OpenClaw's is still held.
  EXPECT_TRUE(orchestrator_.apply_current_market_profile("claude_code").ok());

  // Releasing the mutex lets the worker write; get() waits for its result.
  other_writer.unlock();
  Result<OpenClawProfileApplyResult> written = worker.get();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_TRUE(openclaw_profile_is_managed());
}

// market_profile_tool follows the writer's rule, not the alias table: Claude-Code, Hermes_Agent
// and dravik-ai get a tool, while hermes and codex get none.
TEST(ProfileWriteLockTest, MarketIdsFollowTheWritersRule) {
  EXPECT_EQ(market_profile_tool("Claude-Code"), ProfileTool::kClaudeCode);
  EXPECT_EQ(market_profile_tool(" Hermes_Agent "), ProfileTool::kHermesAgent);
  EXPECT_EQ(market_profile_tool("hermes"), std::nullopt);
  EXPECT_EQ(market_profile_tool("dravik-ai"), ProfileTool::kDravik);
  EXPECT_EQ(market_profile_tool("codex"), std::nullopt);
  // Each tool has its own mutex, so writes of different tools never wait for each other.
  EXPECT_NE(&profile_write_mutex(ProfileTool::kCodex), &profile_write_mutex(ProfileTool::kOpenClaw));
}

}  // namespace
}  // namespace tovimera
