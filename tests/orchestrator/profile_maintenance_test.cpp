// The profile maintenance in a sandbox home: when Codex counts as in use,
// that only managed profiles are written again, the order of the apps, the
// skip lines of failed writes, and that nothing happens while signed out.
#include <gtest/gtest.h>

#include <filesystem>

#include "codex/codex_homes.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator_fixture.h"
#include "profiles/hermes_agent_profile.h"
#include "profiles/openclaw_profile.h"
#include "profiles/profile_rules.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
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

// The reason passed to auto_maintain_profiles; the expected skip line and the closing history line
// are both built from it, so changing it changes every expected log line.
constexpr const char* kReason = "desktop_auto_maintain";
// A config.toml without any managed marker. It is written to the personal home in every case, and
// to the managed home in one case, where it makes the run skip Codex instead of overwriting it.
constexpr const char* kUserCodexConfig = "model = \"o3\"\n";
// An auth.json carrying the TOVIMERA_PROVIDER marker. Placed in the managed Codex home, it makes
// the run count Codex as in use and write its profile.
constexpr const char* kMarkedCodexAuth = R"({"TOVIMERA_PROVIDER": "tovimera"})";
// An OpenClaw configuration written directly rather than through apply_current_openclaw_profile,
// so it carries no management and the run must leave its bytes unchanged.
constexpr const char* kUserOpenClaw =
    R"({"models":{"providers":{"openai":{"baseUrl":"https://api.openai.com/v1"}}}})";

fs::path managed_codex() { return default_managed_codex_home(); }
// The user's own Codex folder, separate from the managed home. Cases point TOVIMERA_CODEX_HOME at
// it to check that its files never decide the outcome.
fs::path personal_codex() { return sandbox().home() / ".codex"; }
fs::path openclaw_config() { return openclaw_home() / "openclaw.json"; }

// Stores a Codex bundle status as an earlier rescan would have; the
// sandbox's own rescans cannot inspect Codex and keep it.
void store_codex_bundle(const Orchestrator& orchestrator, bool deployed, bool launch_ready) {
  // The returned StateAccess holds the orchestrator lock until it goes out of scope at the end of
  // this function. The bundle is stored through it, so it is in place before any later run reads
  // the status.
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  ASSERT_TRUE(state.ok());
  // Only app_id and the two flags are set. The cases show that either flag alone counts as Codex
  // in use, and that both false does not.
  ManagedAppBundleStatus bundle;
  bundle.app_id = "codex";
  bundle.deployed = deployed;
  bundle.launch_ready = launch_ready;
  (*state)->status.codex_bundle = bundle;
}

// Signs in with a token of blanks: every managed writer refuses it.
void sign_in_with_blank_token(const Orchestrator& orchestrator) {
  // Starting from the normal signed-in session means only the token differs. The failure test
  // expects "missing TOVIMERA session token" for these two spaces, so a token of blanks is handled
  // as no token at all.
  AccountSession session = signed_in_session();
  session.session_token = "  ";
  sign_in(orchestrator, session);
}

// Keeps, in log order, the lines that begin with prefix. The tests count the result to see how
// many writes or skips one run produced.
Lines lines_starting(const Lines& lines, std::string_view prefix) {
  Lines found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// A first orchestrator signs in and applies OpenClaw, leaving a managed profile on disk. A second
// one on the same clock is never signed in. Its run must succeed, report unauthenticated, and
// touch neither files nor log.
TEST(ProfileMaintenanceTest, SignedOutWritesAndLogsNothing) {
  write_file(managed_codex() / "auth.json", kMarkedCodexAuth);
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  {
    // A managed OpenClaw profile from an earlier session.
    sign_in(orchestrator);
    ASSERT_TRUE(orchestrator.apply_current_openclaw_profile().ok());
  }
  const std::string openclaw_before = read_file(openclaw_config());
  // Removing the log means any line found afterwards can only come from the signed-out run.
  fs::remove(log_file());
  const Orchestrator signed_out = test_orchestrator(clock);

  Result<RuntimeStatus> reply = signed_out.auto_maintain_profiles(kReason);
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_FALSE(reply->authenticated);
  // Signed-in runs always return codex_history, as the next test checks; signed out it is absent
  // altogether.
  EXPECT_FALSE(reply->codex_history.has_value());
  EXPECT_EQ(read_file(openclaw_config()), openclaw_before);
  // The marked auth.json exists, yet no Codex config appears, because nothing is written while
  // signed out.
  EXPECT_FALSE(fs::exists(managed_codex() / "config.toml"));
  // Not even the history line is logged, unlike every signed-in run.
  EXPECT_TRUE(log_messages().empty());
}

TEST(ProfileMaintenanceTest, CodexIsWrittenOnlyWhileInUse) {
  // kUntouched means the log holds only the history line and no file is created. kWritten means
  // exactly one "switch-core applied" line. kSkipped means exactly one skip line naming the
  // reason.
  enum class Outcome { kUntouched, kWritten, kSkipped };
  struct Case {
    const char* name;
    const char* managed_file;  // created in the managed Codex home
    const char* content;
    bool personal_env;         // TOVIMERA_CODEX_HOME names the user's own .codex
    std::optional<std::pair<bool, bool>> bundle;  // deployed, launch-ready
    Outcome want;
  };
  const Case cases[] = {
      {"nothing there", nullptr, nullptr, false, std::nullopt, Outcome::kUntouched},
      {"marked auth.json", "auth.json", kMarkedCodexAuth, false, std::nullopt, Outcome::kWritten},
      {"user's config.toml", "config.toml", kUserCodexConfig, false, std::nullopt,
       Outcome::kSkipped},
      {"auth.json as a folder", "auth.json/", nullptr, false, std::nullopt, Outcome::kSkipped},
      {"bundle deployed", nullptr, nullptr, false, std::pair{true, false}, Outcome::kWritten},
      {"bundle launch-ready", nullptr, nullptr, false, std::pair{false, true}, Outcome::kWritten},
      {"bundle neither", nullptr, nullptr, false, std::pair{false, false}, Outcome::kUntouched},
      // The personal home is replaced by the managed one for the test too.
      {"personal home with files", nullptr, nullptr, true, std::nullopt, Outcome::kUntouched},
      {"personal home, managed auth", "auth.json", kMarkedCodexAuth, true, std::nullopt,
       Outcome::kWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with no managed home, no personal home, no log folder and no
    // TOVIMERA_CODEX_HOME, so an earlier case's leftovers cannot decide the next outcome.
    fs::remove_all(managed_codex());
    fs::remove_all(personal_codex());
    fs::remove_all(log_file().parent_path());
    unset_env("TOVIMERA_CODEX_HOME");
    if (c.managed_file) {
      const std::string name = c.managed_file;
      // A trailing slash marks a folder. For example, "auth.json/" creates a directory named
      // auth.json, which the run cannot write over, and the case expects the skip line.
      if (name.ends_with("/")) {
        fs::create_directories(managed_codex() / name.substr(0, name.size() - 1));
      } else {
        write_file(managed_codex() / name, c.content);
      }
    }
    // The personal config.toml is present in every case, so each row also checks that it alone
    // never makes Codex count as in use.
    write_file(personal_codex() / "config.toml", kUserCodexConfig);
    // The "personal home with files" row stays untouched even with the variable set, so the
    // variable does not redirect maintenance to the user's folder.
    if (c.personal_env) set_env("TOVIMERA_CODEX_HOME", personal_codex().string());
    TestClock clock;
    const Orchestrator orchestrator = test_orchestrator(clock);
    sign_in(orchestrator);
    // Stored after sign_in and before the run. For example, {true, false} yields a write and
    // {false, false} leaves Codex alone.
    if (c.bundle) store_codex_bundle(orchestrator, c.bundle->first, c.bundle->second);

    Result<RuntimeStatus> reply = orchestrator.auto_maintain_profiles(kReason);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_TRUE(reply->codex_history.has_value());
    const Lines lines = log_messages();
    ASSERT_FALSE(lines.empty());
    // The history line always comes last, after any write or skip lines for Codex.
    EXPECT_EQ(lines.back(), history_line(kReason));
    EXPECT_EQ(lines_starting(lines, "switch-core applied").size(),
              c.want == Outcome::kWritten ? 1u : 0u);
    EXPECT_EQ(lines_starting(lines, std::string("codex profile refresh skipped during ") + kReason +
                                        " to protect personal config: ")
                  .size(),
              c.want == Outcome::kSkipped ? 1u : 0u);
    if (c.want == Outcome::kUntouched) {
      // For untouched cases the log must hold the history line and nothing else: no write line, no
      // skip line, and no line from any other app.
      EXPECT_EQ(lines, Lines{history_line(kReason)});
      EXPECT_FALSE(fs::exists(managed_codex() / "config.toml"));
      // The user's own configuration never counts as Codex in use.
      EXPECT_EQ(read_file(personal_codex() / "config.toml"), kUserCodexConfig);
      // Nor is any profile created that was not managed before.
      EXPECT_FALSE(fs::exists(openclaw_home()));
      EXPECT_FALSE(fs::exists(sandbox().home() / ".claude"));
      EXPECT_FALSE(fs::exists(hermes_agent_marker_dir()));
      EXPECT_FALSE(fs::exists(dravik_home()));
    }
  }
}

// The three market apps are applied in the order dravik, hermes_agent, claude_code, but the run
// logs them as claude_code, hermes_agent, dravik. Maintenance therefore follows a fixed app order,
// not the order of earlier applies. OpenClaw is unmanaged and must be skipped without a line.
TEST(ProfileMaintenanceTest, RewritesOnlyManagedProfilesInAppOrder) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  sign_in(orchestrator);
  // The user's own OpenClaw configuration; the three market apps managed.
  write_file(openclaw_config(), kUserOpenClaw);
  for (const char* app : {"dravik", "hermes_agent", "claude_code"}) {
    ASSERT_TRUE(orchestrator.apply_current_market_profile(app).ok()) << app;
  }
  // Clearing the log after the applies leaves only the maintenance run's lines for the count
  // below.
  fs::remove(log_file());

  Result<RuntimeStatus> reply = orchestrator.auto_maintain_profiles("login");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(read_file(openclaw_config()), kUserOpenClaw);
  // No OpenClaw status is returned, because the unmanaged file was not rewritten.
  EXPECT_FALSE(reply->openclaw_profile.has_value());
  const Lines lines = log_messages();
  // Three market lines plus history. There is no Codex line, since no managed Codex home exists,
  // and no OpenClaw line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("market-profile applied app=claude_code ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("market-profile applied app=hermes_agent ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("market-profile applied app=dravik ")) << lines[2];
  EXPECT_EQ(lines[3], history_line("login"));

  // A Claude Code marker that cannot be read leaves it alone, without a line.
  write_file(sandbox().home() / ".claude" / "settings.json", "{ not json");
  fs::remove(log_file());
  ASSERT_TRUE(orchestrator.auto_maintain_profiles("login").ok());
  const Lines second = log_messages();
  // Down to two market lines plus history. Claude Code is dropped silently and its file stays byte
  // for byte as written.
  ASSERT_EQ(second.size(), 3u);
  EXPECT_TRUE(second[0].starts_with("market-profile applied app=hermes_agent ")) << second[0];
  EXPECT_TRUE(second[1].starts_with("market-profile applied app=dravik ")) << second[1];
  EXPECT_EQ(read_file(sandbox().home() / ".claude" / "settings.json"), "{ not json");
}

// After an apply, the OpenClaw status is cleared while the files stay managed. The run must judge
// from the files, rewrite them, and put the status back with plan "pro".
TEST(ProfileMaintenanceTest, ManagedOpenClawIsRewrittenAndStored) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  sign_in(orchestrator);
  ASSERT_TRUE(orchestrator.apply_current_openclaw_profile().ok());
  // A custom profile elsewhere cleared the status; the files stay managed.
  {
    // The braces end the lock before auto_maintain_profiles runs, since the run reads the same
    // state.
    Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    (*state)->status.openclaw_profile.reset();
  }
  fs::remove(log_file());
  Result<RuntimeStatus> reply = orchestrator.auto_maintain_profiles("refresh_account");
  ASSERT_TRUE(reply.ok()) << reply.error();
  ASSERT_TRUE(reply->openclaw_profile.has_value());
  EXPECT_EQ(reply->openclaw_profile->plan, "pro");
  const Lines lines = log_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("openclaw-profile applied provider=tovimera plan=pro ")) << lines[0];
  EXPECT_EQ(lines[1], history_line("refresh_account"));
}

// All four profiles are managed and Codex is marked, then the token is blanked. Every writer
// refuses with the same error, each refusal becomes one log line, and the run still returns ok.
TEST(ProfileMaintenanceTest, WriterFailuresAreLoggedInOrderAndNeverEndTheRun) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  sign_in(orchestrator);
  ASSERT_TRUE(orchestrator.apply_current_openclaw_profile().ok());
  for (const char* app : {"claude_code", "hermes_agent", "dravik"}) {
    ASSERT_TRUE(orchestrator.apply_current_market_profile(app).ok()) << app;
  }
  write_file(managed_codex() / "auth.json", kMarkedCodexAuth);
  fs::remove(log_file());
  // Signing in again with a blank token only after every managed file exists means every writer is
  // reached and refuses, instead of being skipped as unmanaged.
  sign_in_with_blank_token(orchestrator);

  Result<RuntimeStatus> reply = orchestrator.auto_maintain_profiles("login");
  ASSERT_TRUE(reply.ok()) << reply.error();
  const std::string error = "missing TOVIMERA session token";
  // The expected order: Codex, then OpenClaw, then the market apps as claude_code, hermes_agent,
  // dravik, then the history line.
  EXPECT_EQ(log_messages(),
            (Lines{"codex profile refresh skipped during login to protect personal config: " + error,
                   "optional openclaw profile auto-maintain skipped: " + error,
                   "optional market profile auto-maintain skipped app=claude_code error=" + error,
                   "optional market profile auto-maintain skipped app=hermes_agent error=" + error,
                   "optional market profile auto-maintain skipped app=dravik error=" + error,
                   history_line("login")}));
}

TEST(ProfileMaintenanceTest, LockOrLogFailureEndsTheRun) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  sign_in(orchestrator);
  // A file standing where the log folder belongs makes logging fail. Unlike a writer's failure,
  // this ends the run with an error.
  write_file(log_file().parent_path(), "a file where the log folder belongs");
  EXPECT_FALSE(orchestrator.auto_maintain_profiles(kReason).ok());

  // With the lock poisoned, the run reads as signed out and then fails when copying the status, so
  // the error is the lock's own message.
  fault_while_holding_the_lock(orchestrator);
  // A broken lock reads as signed out, and the status copy then fails.
  Result<RuntimeStatus> reply = orchestrator.auto_maintain_profiles(kReason);
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "orchestrator lock poisoned");
}

}  // namespace
}  // namespace tovimera
