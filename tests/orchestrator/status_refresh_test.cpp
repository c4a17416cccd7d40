// get_status against a real temp home: the two-second rescan window on a
// clock the test sets, what a rescan keeps and replaces, prepared bundles
// hashed only when they changed, real child processes reaped, the service
// list's commands, and the Codex history refresh with its log line.
#include "orchestrator/status_refresh.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "codex/codex_documents.h"
#include "common/sha256.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator_fixture.h"
#include "support/eventually.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CountedDigests;
using testing::log_file;
using testing::log_messages;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::TestClock;
using testing::test_orchestrator;
using testing::unset_env;
using testing::write_file;

// Calls get_status and records a test failure with the error text if it fails; the caller then
// gets a default RuntimeStatus, so later expectations fail on its empty fields instead of the test
// crashing on a missing value.
RuntimeStatus status_of(const Orchestrator& orchestrator) {
  Result<RuntimeStatus> status = orchestrator.get_status();
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error());
  return status.ok() ? status.value() : RuntimeStatus{};
}

// Linear search of the market list by app id; the pointer points into `status`, so it is valid
// only while that status lives, and it is null when no entry matches.
const ManagedAppBundleStatus* market_bundle(const RuntimeStatus& status, std::string_view app_id) {
  for (const ManagedAppBundleStatus& bundle : status.market_bundles) {
    if (bundle.app_id == app_id) return &bundle;
  }
  return nullptr;
}

// Returns "(none)" rather than an empty string when claude_code is absent, so a missing entry and
// an empty version read differently in failure output.
std::string claude_code_version(const RuntimeStatus& status) {
  const ManagedAppBundleStatus* bundle = market_bundle(status, "claude_code");
  return bundle ? bundle->version : "(none)";
}

// Keeps the list's order, so comparisons against it check the order of market_bundles as well as
// which apps are present.
std::vector<std::string> market_app_ids(const RuntimeStatus& status) {
  std::vector<std::string> ids;
  for (const ManagedAppBundleStatus& bundle : status.market_bundles) ids.push_back(bundle.app_id);
  return ids;
}

// A fresh orchestrator has never rescanned, so its first call rescans at whatever time the clock
// shows; no child is tracked yet, so every service is reported stopped and without a pid.
TEST(GetStatusTest, FirstCallRescansAndListsTheServices) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const RuntimeStatus status = status_of(orchestrator);
  // Codex is refused by the official-package rule in the sandbox: no status.
  EXPECT_FALSE(status.codex_bundle.has_value());
  ASSERT_TRUE(status.openclaw_bundle.has_value());
  EXPECT_FALSE(status.openclaw_bundle->enabled);
  EXPECT_EQ(market_app_ids(status),
            (std::vector<std::string>{"claude_code", "hermes_agent", "dravik"}));
  // The four services come in a fixed order, which the loop checks entry by entry against `want`.
  ASSERT_EQ(status.managed_services.size(), 4u);
  const std::string placeholder = "cmd /C ping -t 127.0.0.1 > NUL";
  const std::pair<std::string, std::string> want[] = {{"proxy-core", placeholder},
                                                      {"switch-core", placeholder},
                                                      {"codex-bundle", placeholder},
                                                      {"openclaw-bundle", "optional disabled"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(status.managed_services[i].name, want[i].first);
    EXPECT_EQ(status.managed_services[i].command, want[i].second);
    EXPECT_FALSE(status.managed_services[i].running);
    EXPECT_FALSE(status.managed_services[i].pid.has_value());
  }
  // get_status itself writes no line.
  EXPECT_FALSE(fs::exists(log_file()));
}

TEST(GetStatusTest, RescanWindow) {
  // Each case: a rescan at the start, the bundle settings changed, then one
  // call at start + `after`.
  struct Case {
    const char* name;
    WallTicks after;
    bool rescans;
  };
  // Exactly 2 s after the rescan is still inside the window, while one tick past it rescans; a
  // clock moved back by even one tick also counts as outside the window.
  const Case cases[] = {
      {"at once", 0s, false},
      {"1.9 s", 1900ms, false},
      {"exactly 2.0000000 s", 2s, false},
      {"2 s + 100 ns", 2s + WallTicks(1), true},
      {"an hour", 1h, true},
      {"clock set back 100 ns", -WallTicks(1), true},
      {"clock set back a day", -24h, true},
  };
  // Each case builds its own clock and orchestrator, so the first call always rescans and reads
  // "1.0.0"; only the second call's answer depends on `after`.
  for (const Case& c : cases) {
    TestClock clock;
    const Orchestrator orchestrator = test_orchestrator(clock);
    set_env("TOVIMERA_CLAUDE_CODE_VERSION", "1.0.0");
    ASSERT_EQ(claude_code_version(status_of(orchestrator)), "1.0.0") << c.name;
    set_env("TOVIMERA_CLAUDE_CODE_VERSION", "2.0.0");
    clock.advance(c.after);
    EXPECT_EQ(claude_code_version(status_of(orchestrator)), c.rescans ? "2.0.0" : "1.0.0")
        << c.name;
  }
}

// Calls inside the window neither rescan nor move its start: the rescan at start + 2 s + 1 tick
// opens a new window that closes at start + 4 s + 1 tick, so start + 4 s still shows "2" and start
// + 4 s + 2 ticks shows "3".
TEST(GetStatusTest, WindowRunsFromTheLastRescanNotTheLastCall) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const WallTime start = clock.now();
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "1");
  status_of(orchestrator);
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "2");
  clock.set(start + 1500ms);
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "1");
  clock.set(start + 2s);
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "1");
  clock.set(start + 2s + WallTicks(1));
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2");
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "3");
  clock.set(start + 4s);
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2");
  clock.set(start + 4s + WallTicks(2));
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "3");
}

// A market task that ended changed the apps' files: the next status
// rescans inside the window, once, whichever handle noted it.
TEST(GetStatusTest, ANotedChangeRescansInsideTheWindowOnce) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "1");
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "1");
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "2");
  clock.advance(1s);
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "1");
  // Only 1 s has passed since the last rescan, yet the note makes the very next status rescan.
  orchestrator.note_bundles_changed();
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2");
  // The window now runs from that rescan.
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "3");
  clock.advance(1s);
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2");
  // The copy shares the noted-change state with the original: a note made through the copy is seen
  // by a status taken through the original, while the call before it shows that the earlier note
  // was used up by one rescan.
  const Orchestrator worker_copy = orchestrator;
  worker_copy.note_bundles_changed();
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "3");
}

// A task that ends while a rescan runs: the rescan may have looked before
// the task changed anything, so the next status rescans again.
TEST(GetStatusTest, AChangeNotedDuringARescanIsScannedByTheNextStatus) {
  // A prepared dravik installer whose hash matches gives the rescan a file to hash, which is where
  // the hook below runs.
  const std::string content = "dravik installer bytes";
  set_env("TOVIMERA_DRAVIK_VERSION", "0.3.3");
  set_env("TOVIMERA_DRAVIK_EXECUTABLE_NAME", "dravik-setup.exe");
  set_env("TOVIMERA_DRAVIK_SHA256", sha256_hex(content));
  write_file(sandbox().home() / ".tovimera" / "dravik-bundle" / "0.3.3" / "dravik-setup.exe", content);
  // The prepared file is hashed in the middle of the first rescan.
  auto during_rescan = std::make_shared<std::function<void()>>();
  OrchestratorParts parts = default_orchestrator_parts();
  TestClock clock;
  parts.clock = clock.clock();
  parts.bundle_digests = std::make_shared<BundleDigestCache>(
      [during_rescan](int fd) {
        if (*during_rescan) (*during_rescan)();
        return sha256_fd_hex(fd);
      },
      std::chrono::nanoseconds(0));
  const Orchestrator orchestrator(std::move(parts));
  // The hook notes a change only the first time it runs, so exactly one note falls inside the
  // first rescan.
  bool noted = false;
  *during_rescan = [&] {
    if (!noted) orchestrator.note_bundles_changed();
    noted = true;
  };

  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "1");
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "1");
  ASSERT_TRUE(noted);
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "2");
  // Taken at the same clock time, inside the window, yet it rescans because of the note made
  // during the first rescan.
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2");
  set_env("TOVIMERA_CLAUDE_CODE_VERSION", "3");
  // No note since the second rescan and no time passed, so this call stays inside the window and
  // keeps "2".
  EXPECT_EQ(claude_code_version(status_of(orchestrator)), "2") << "nothing noted since";
}

TEST(GetStatusTest, FailedInspectionsKeepTheOldStatusOrLeaveTheAppOut) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  // These make Codex and OpenClaw inspectable so the first status holds an entry for each.
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  set_env("TOVIMERA_ENABLE_OPENCLAW", "1");
  const RuntimeStatus first = status_of(orchestrator);
  ASSERT_TRUE(first.codex_bundle.has_value());
  ASSERT_TRUE(first.openclaw_bundle.has_value());
  EXPECT_TRUE(first.openclaw_bundle->enabled);

  // Each inspection now fails: an unsound folder name refuses the ManagedBundleSpec.
  set_env("TOVIMERA_CODEX_VERSION", "..");
  set_env("TOVIMERA_OPENCLAW_VERSION", "..");
  set_env("TOVIMERA_HERMES_AGENT_ENABLED", "1");
  set_env("TOVIMERA_HERMES_AGENT_VERSION", "..");
  // 3 s is past the 2 s window, so the next call rescans.
  clock.advance(3s);
  const RuntimeStatus second = status_of(orchestrator);
  ASSERT_TRUE(second.codex_bundle.has_value());
  EXPECT_EQ(second.codex_bundle->to_json(), first.codex_bundle->to_json());
  ASSERT_TRUE(second.openclaw_bundle.has_value());
  EXPECT_EQ(second.openclaw_bundle->to_json(), first.openclaw_bundle->to_json());
  // hermes_agent, whose inspection failed, is left out of the market list, while Codex and
  // OpenClaw above keep their status from the previous rescan.
  EXPECT_EQ(market_app_ids(second), (std::vector<std::string>{"claude_code", "dravik"}));
}

TEST(GetStatusTest, RescanReplacesTheMarketListWhole) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  status_of(orchestrator);
  {
    // The entry is stored straight into the locked state; the braces release the lock before
    // get_status needs it.
    Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    ManagedAppBundleStatus stray;
    stray.app_id = "stray_app";
    (*state)->store_bundle_status("stray_app", stray);
  }
  clock.advance(1s);
  // Only 1 s after the last rescan, so no rescan happens and the stray entry is still reported
  // after the scanned apps.
  EXPECT_EQ(market_app_ids(status_of(orchestrator)),
            (std::vector<std::string>{"claude_code", "hermes_agent", "dravik", "stray_app"}));
  clock.advance(2s);
  // 3 s after the last rescan, the rescan rebuilds the list from the scanned apps alone, so the
  // stray entry is dropped.
  EXPECT_EQ(market_app_ids(status_of(orchestrator)),
            (std::vector<std::string>{"claude_code", "hermes_agent", "dravik"}));
}

TEST(GetStatusTest, PreparedBundleIsHashedOnlyWhenItChanged) {
  const std::string content = "dravik installer bytes";
  set_env("TOVIMERA_DRAVIK_VERSION", "0.3.3");
  set_env("TOVIMERA_DRAVIK_EXECUTABLE_NAME", "dravik-setup.exe");
  set_env("TOVIMERA_DRAVIK_SHA256", sha256_hex(content));
  const fs::path prepared =
      sandbox().home() / ".tovimera" / "dravik-bundle" / "0.3.3" / "dravik-setup.exe";
  write_file(prepared, content);

  TestClock clock;
  // Counts hashes per file name, which shows whether a rescan reused the cached digest.
  CountedDigests digests;
  const Orchestrator orchestrator = test_orchestrator(clock, digests);
  for (int rescan = 0; rescan < 2; ++rescan) {
    const RuntimeStatus status = status_of(orchestrator);
    const ManagedAppBundleStatus* dravik = market_bundle(status, "dravik");
    ASSERT_NE(dravik, nullptr);
    EXPECT_TRUE(dravik->verified) << dravik->message;
    EXPECT_EQ(dravik->actual_sha256, sha256_hex(content));
    clock.advance(3s);
  }
  // Two rescans 3 s apart over an unchanged file hashed it once: the second used the cached
  // digest.
  EXPECT_EQ((*digests.hashes)["dravik-setup.exe"], 1);

  // Changed (an attacker's byte appended): hashed again and no longer verified.
  write_file(prepared, content + "!");
  const RuntimeStatus changed = status_of(orchestrator);
  EXPECT_EQ((*digests.hashes)["dravik-setup.exe"], 2);
  ASSERT_NE(market_bundle(changed, "dravik"), nullptr);
  EXPECT_FALSE(market_bundle(changed, "dravik")->verified);
  EXPECT_EQ(market_bundle(changed, "dravik")->actual_sha256, sha256_hex(content + "!"));
}

// A real child recorded as a tracked service, killed when the test ends.
class TrackedChild {
 public:
  // Spawns `sleep 60` and stores it in the orchestrator's children under `name`; the state access
  // is released when `state` goes out of scope at the end of the constructor.
  TrackedChild(const Orchestrator& orchestrator, const std::string& name) {
    Result<ChildProcess> child = ChildProcess::spawn({.command = {"sleep", "60"}});
    EXPECT_TRUE(child.ok());
    pid_ = child->pid();
    Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
    EXPECT_TRUE(state.ok());
    (*state)->children.emplace(name, std::move(child).value());
  }
  // Kills by pid when the test ends so no sleep outlives it; the result is ignored because the
  // child may already be gone.
  ~TrackedChild() { ::kill(static_cast<pid_t>(pid_), SIGKILL); }

  uint32_t pid() const { return pid_; }

  // Kills it and waits until it has ended (a zombie nobody reaped yet).
  void kill_and_wait_for_exit() const {
    // The child is only waited for through /proc, not reaped, so reaping it is left to get_status;
    // the state field follows the parenthesized command name, hence the ") Z " match.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid_), SIGKILL), 0);
    const fs::path stat = "/proc/" + std::to_string(pid_) + "/stat";
    EXPECT_TRUE(testing::eventually([&] { return read_file(stat).find(") Z ") != std::string::npos; }))
        << "the child did not end";
  }

 private:
  uint32_t pid_ = 0;
};

TEST(GetStatusTest, ExitedServiceIsReapedOnceAtTheNextStatus) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const TrackedChild proxy(orchestrator, "proxy-core");
  const TrackedChild switch_core(orchestrator, "switch-core");

  RuntimeStatus status = status_of(orchestrator);
  EXPECT_TRUE(status.managed_services[0].running);
  EXPECT_EQ(status.managed_services[0].pid, proxy.pid());
  EXPECT_TRUE(status.managed_services[1].running);
  EXPECT_EQ(status.managed_services[1].pid, switch_core.pid());

  switch_core.kill_and_wait_for_exit();
  // Reaping happens on every call, not only on rescans, so the dead child is noticed even inside
  // the window.
  clock.advance(500ms);  // inside the window: no rescan, still reaped
  status = status_of(orchestrator);
  EXPECT_TRUE(status.managed_services[0].running);
  EXPECT_FALSE(status.managed_services[1].running);
  EXPECT_FALSE(status.managed_services[1].pid.has_value());
  // A further status after the reap writes no second line, so each exit is logged once.
  status_of(orchestrator);

  // A SIGKILL death is logged as 128 + 9 = 137.
  EXPECT_EQ(log_messages(), std::vector<std::string>{"switch-core exited with exit code: 137"});
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  ASSERT_TRUE(state.ok());
  // The reaped entry is removed from children, and only proxy-core remains.
  EXPECT_EQ((*state)->children.size(), 1u);
  EXPECT_TRUE((*state)->children.contains("proxy-core"));
}

TEST(GetStatusTest, ReapingGoesOnWhenTheLogCannotBeWritten) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  // A file where the logs folder belongs makes the log write fail; the reap must still remove the
  // child.
  write_file(sandbox().home() / ".tovimera" / "logs", "not a folder");
  const TrackedChild switch_core(orchestrator, "switch-core");
  switch_core.kill_and_wait_for_exit();
  const RuntimeStatus status = status_of(orchestrator);
  EXPECT_FALSE(status.managed_services[1].running);
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  ASSERT_TRUE(state.ok());
  EXPECT_TRUE((*state)->children.empty());
}

TEST(ReapExitedServicesTest, ExitStatusTexts) {
  struct Case {
    std::vector<std::string> command;
    std::string line;
  };
  const Case cases[] = {
      {{"sh", "-c", "exit 3"}, "svc exited with exit code: 3"},
      {{"true"}, "svc exited with exit code: 0"},
      {{"sh", "-c", "kill -TERM $$"}, "svc exited with exit code: 143"},
  };
  const fs::path log = sandbox().root() / "reap.log";
  // Each case starts with empty maps and a child in its own process group.
  for (const Case& c : cases) {
    std::map<std::string, ChildProcess> children;
    std::map<std::string, ChildProcess> lingering_groups;
    Result<ChildProcess> child =
        ChildProcess::spawn({.command = c.command, .own_process_group = true});
    ASSERT_TRUE(child.ok());
    children.emplace("svc", std::move(child).value());
    // Until it has ended, the entry stays.
    EXPECT_TRUE(testing::eventually([&] {
      reap_exited_services(children, lingering_groups, log);
      return children.empty();
    })) << c.line;
    const std::string text = read_file(log);
    // Only the line's end is checked, since each line starts with a bracketed prefix; a self-sent
    // SIGTERM shows as 128 + 15 = 143.
    EXPECT_TRUE(text.ends_with("] " + c.line + "\n")) << text;
    // Nothing of its group runs on: no record is kept.
    EXPECT_TRUE(lingering_groups.empty()) << c.line;
    // Removing the log gives the next case a file holding only its own line.
    fs::remove(log);
  }
}

TEST(ShownServiceCommandTest, WhatEachServiceShows) {
  const std::vector<ManagedServiceSpec> specs = managed_service_specs();
  auto bundle = [](std::vector<std::string> command, bool enabled) {
    ManagedAppBundleStatus status;
    status.command = std::move(command);
    status.enabled = enabled;
    return status;
  };
  RuntimeStatus status;
  const std::string placeholder = "cmd /C ping -t 127.0.0.1 > NUL";
  // With no environment commands and no stored status, proxy-core and codex-bundle show the
  // placeholder, and openclaw-bundle shows "optional disabled".
  EXPECT_EQ(shown_service_command(specs[0], status), placeholder);
  EXPECT_EQ(shown_service_command(specs[2], status), placeholder);
  EXPECT_EQ(shown_service_command(specs[3], status), "optional disabled");

  // Environment commands replace the placeholder; "switch.exe  --x" comes back with one space, so
  // the command is split into words and joined again; OpenClaw's command stays hidden while it is
  // disabled.
  set_env("VIMERA_PROXY_CMD", "proxy.exe --from-env");
  set_env("VIMERA_SWITCH_CMD", "switch.exe  --x");
  set_env("VIMERA_CODEX_CMD", "codex-from-env.exe");
  set_env("VIMERA_OPENCLAW_CMD", "never-shown.exe");
  EXPECT_EQ(shown_service_command(specs[0], status), "proxy.exe --from-env");
  EXPECT_EQ(shown_service_command(specs[1], status), "switch.exe --x");
  EXPECT_EQ(shown_service_command(specs[2], status), "codex-from-env.exe");
  EXPECT_EQ(shown_service_command(specs[3], status), "optional disabled");

  // Stored statuses outrank the environment: proxy-core and Codex show their stored command words
  // joined by spaces, while switch-core, which has no stored status, keeps its environment
  // command.
  status.proxy_core = ProxyCoreApplyResult{};
  status.proxy_core->command = {"C:\\proxy\\core.exe", "-c", "policy.json"};
  status.codex_bundle = bundle({"codex.exe", "--managed"}, true);
  status.openclaw_bundle = bundle({"openclaw.exe"}, false);
  EXPECT_EQ(shown_service_command(specs[0], status), "C:\\proxy\\core.exe -c policy.json");
  EXPECT_EQ(shown_service_command(specs[1], status), "switch.exe --x");
  EXPECT_EQ(shown_service_command(specs[2], status), "codex.exe --managed");
  EXPECT_EQ(shown_service_command(specs[3], status), "optional disabled");
  // Once its bundle is enabled, OpenClaw shows that bundle's command.
  status.openclaw_bundle->enabled = true;
  EXPECT_EQ(shown_service_command(specs[3], status), "openclaw.exe");
  // A stored Codex status without a command shows that, not the ManagedBundleSpec's.
  status.codex_bundle->command.clear();
  EXPECT_EQ(shown_service_command(specs[2], status), "");
}

// One JSONL line of a session_meta record naming `provider`.
std::string session_line(const std::string& provider) {
  return R"({"type":"session_meta","payload":{"model_provider":")" + provider + "\"}}\n";
}

// A managed Codex home with two active session files (tovimera and openai) and one archived
// (openai), whose config is built for tovimera; TOVIMERA_CODEX_HOME points at it.
fs::path fixture_codex_home() {
  const fs::path home = sandbox().root() / "managed-codex";
  write_file(home / "config.toml", build_codex_config_toml("tovimera", "http://127.0.0.1/v1"));
  write_file(home / "sessions" / "2026" / "01" / "a.jsonl", session_line("tovimera"));
  write_file(home / "sessions" / "2026" / "01" / "b.jsonl", session_line("openai"));
  write_file(home / "archived_sessions" / "c.jsonl", session_line("openai"));
  set_env("TOVIMERA_CODEX_HOME", home.string());
  return home;
}

TEST(RefreshCodexHistoryTest, LogsTheCountsAndStoresTheScan) {
  const fs::path home = fixture_codex_home();
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  // get_status does not scan history itself: before any refresh there is none.
  EXPECT_FALSE(status_of(orchestrator).codex_history.has_value());

  ASSERT_TRUE(orchestrator.refresh_codex_history("startup").ok());
  // Files are counted per folder (2 active, 1 archived), while provider_counts below spans both,
  // giving openai 2 and tovimera 1; openai is the one missing provider.
  EXPECT_EQ(log_messages(), std::vector<std::string>{
                                "codex-history refreshed source=startup sessions=2 archived=1 "
                                "missing_providers=1"});
  const RuntimeStatus status = status_of(orchestrator);
  ASSERT_TRUE(status.codex_history.has_value());
  EXPECT_EQ(status.codex_history->codex_home, home.string());
  EXPECT_EQ(status.codex_history->missing_history_providers, std::vector<std::string>{"openai"});
  EXPECT_EQ(status.codex_history->provider_counts,
            (std::map<std::string, uint64_t>{{"openai", 2}, {"tovimera", 1}}));
}

TEST(RefreshCodexHistoryTest, FailedLogWriteIsTheErrorAndKeepsWhatWasStored) {
  const fs::path home = fixture_codex_home();
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  ASSERT_TRUE(orchestrator.refresh_codex_history("login").ok());

  // A third active session is added after the first refresh, then the log folder is replaced by a
  // file so the next refresh cannot write its line.
  write_file(home / "sessions" / "2026" / "01" / "d.jsonl", session_line("tovimera"));
  fs::remove_all(log_file().parent_path());
  write_file(log_file().parent_path(), "a file where the log folder was");
  Status refreshed = orchestrator.refresh_codex_history("switch-core");
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "failed to create " + log_file().parent_path().string() +
                                  ": Not a directory (os error 20)");

  const RuntimeStatus status = status_of(orchestrator);
  ASSERT_TRUE(status.codex_history.has_value());
  // Still 2: the failed refresh did not store its scan with the new file, so the earlier scan
  // stays.
  EXPECT_EQ(status.codex_history->active_session_files, 2u);
}

TEST(RefreshCodexHistoryTest, PersonalCodexHomeIsNeverScanned) {
  const fs::path personal = sandbox().home() / ".codex";
  write_file(personal / "sessions" / "x.jsonl", session_line("openai"));
  set_env("TOVIMERA_CODEX_HOME", personal.string());
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  ASSERT_TRUE(orchestrator.refresh_codex_history("startup").ok());
  const RuntimeStatus status = status_of(orchestrator);
  ASSERT_TRUE(status.codex_history.has_value());
  // TOVIMERA_CODEX_HOME pointing at the personal ~/.codex is not followed: the scan uses another
  // home and finds no session files there.
  EXPECT_NE(status.codex_history->codex_home, personal.string());
  EXPECT_EQ(status.codex_history->active_session_files, 0u);
}

}  // namespace
}  // namespace tovimera
