// The orchestrator's state, lock and handles: what a fresh orchestrator
// holds, that copies share one state, and that a fault while the lock is
// held breaks every later use of it.
#include "orchestrator/orchestrator.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "orchestrator_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::fault_while_holding_the_lock;
using testing::sandbox;
using testing::set_env;
using testing::sign_in;
using testing::TestClock;
using testing::test_orchestrator;

// A fresh orchestrator is signed out, on the free profile, with no bundles, services, children,
// history or refresh time, and holds its log path under the sandbox home.
TEST(OrchestratorTest, FreshStateHoldsTheInitialValues) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  ASSERT_TRUE(state.ok());
  const OrchestratorState& fresh = **state;
  EXPECT_EQ(fresh.status.state, ServiceState{});
  EXPECT_EQ(fresh.status.quota_remaining, 0);
  EXPECT_FALSE(fresh.status.authenticated);
  EXPECT_EQ(fresh.status.active_profile, "free");
  EXPECT_TRUE(fresh.status.market_bundles.empty());
  EXPECT_TRUE(fresh.status.managed_services.empty());
  EXPECT_FALSE(fresh.status.codex_history.has_value());
  EXPECT_EQ(fresh.log_path, sandbox().home() / ".tovimera" / "logs" / "orchestrator.log");
  // The status carries the same path as text, so callers can show it without the state.
  EXPECT_EQ(fresh.status.log_path, fresh.log_path.string());
  EXPECT_FALSE(fresh.session.has_value());
  EXPECT_TRUE(fresh.children.empty());
  EXPECT_FALSE(fresh.last_bundle_refresh.has_value());
  // The log folder comes with the first line, not before.
  EXPECT_FALSE(std::filesystem::exists(fresh.log_path.parent_path()));
}

TEST(OrchestratorTest, LogPathThatIsNotValidTextIsShownLossily) {
  // The home path holds the byte 0xFF, which is not valid UTF-8.
  set_env("HOME", (sandbox().root() / "h\xFFme").string());
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const std::string shown = orchestrator.get_status().value().log_path;
  // get_status shows that byte as U+FFFD instead of failing.
  EXPECT_EQ(shown, (sandbox().root() / "h\uFFFDme/.tovimera/logs/orchestrator.log").string());
}

// Copying an Orchestrator copies handles to one shared state: a sign-in through one copy is seen
// through the other, and both return the same gateway and services objects.
TEST(OrchestratorTest, CopiesShareOneState) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const Orchestrator worker_copy = orchestrator;
  EXPECT_FALSE(worker_copy.is_authenticated());
  sign_in(orchestrator);
  EXPECT_TRUE(worker_copy.is_authenticated());
  ASSERT_TRUE(worker_copy.current_session().has_value());
  EXPECT_EQ(worker_copy.current_session()->session_token, "tok-session-secret");
  EXPECT_EQ(&worker_copy.gateway(), &orchestrator.gateway());
  EXPECT_EQ(&worker_copy.services(), &orchestrator.services());
}

// current_session hands back a value, so editing it leaves the stored session's plan at pro.
TEST(OrchestratorTest, SessionLookupIsACopy) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  EXPECT_FALSE(orchestrator.current_session().has_value());
  sign_in(orchestrator);
  std::optional<AccountSession> copy = orchestrator.current_session();
  ASSERT_TRUE(copy.has_value());
  copy->plan = "max";
  EXPECT_EQ(orchestrator.current_session()->plan, "pro");
}

// Once a fault happens with the lock held, each call that locks fails with the poisoned-lock error
// on every copy, while current_session and is_authenticated report signed out instead of failing.
TEST(OrchestratorTest, FaultWhileTheLockIsHeldBreaksItForEveryUse) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  const Orchestrator worker_copy = orchestrator;
  sign_in(orchestrator);
  ASSERT_TRUE(orchestrator.get_status().ok());

  fault_while_holding_the_lock(orchestrator);

  // Both handles are checked because they share the one poisoned lock.
  for (const Orchestrator* handle : {&orchestrator, &worker_copy}) {
    Result<RuntimeStatus> status = handle->get_status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "orchestrator lock poisoned");
    Status history = handle->refresh_codex_history("startup");
    ASSERT_FALSE(history.ok());
    EXPECT_EQ(history.error(), "orchestrator lock poisoned");
    Result<Orchestrator::StateAccess> state = handle->lock_state();
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(state.error(), "orchestrator lock poisoned");
    // Signed in before the fault, yet the portal and the maintenance now
    // see nobody.
    EXPECT_FALSE(handle->current_session().has_value());
    EXPECT_FALSE(handle->is_authenticated());
  }
  // Nothing was logged on the way.
  EXPECT_FALSE(std::filesystem::exists(sandbox().home() / ".tovimera" / "logs"));
}

// Only a fault while the StateAccess is alive poisons the lock.
TEST(OrchestratorTest, FaultOutsideTheLockLeavesItWhole) {
  TestClock clock;
  const Orchestrator orchestrator = test_orchestrator(clock);
  try {
    { ASSERT_TRUE(orchestrator.lock_state().ok()); }
    // The access was destroyed at the closing brace above, so the lock is already free when this
    // throws.
    throw std::runtime_error("fault after the lock was released");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(orchestrator.get_status().ok());
}

// store_bundle_status routes by the bundle's app id: codex fills codex_bundle, openclaw is kept
// nowhere, and any other id replaces the first matching entry in market_bundles or is appended.
TEST(StoreBundleStatusTest, WhereEachAppIdGoes) {
  auto bundle = [](std::string app_id, std::string version) {
    ManagedAppBundleStatus status;
    status.app_id = std::move(app_id);
    status.version = std::move(version);
    return status;
  };
  auto versions = [](const RuntimeStatus& status) {
    std::vector<std::string> out;
    for (const auto& b : status.market_bundles) out.push_back(b.app_id + "@" + b.version);
    return out;
  };
  OrchestratorState state("/log");
  // Two claude_code entries let the test show which duplicate gets replaced.
  state.status.market_bundles = {bundle("claude_code", "1"), bundle("dravik", "1"),
                                 bundle("claude_code", "dup")};

  // The later lists show openclaw is not added to market_bundles either.
  state.store_bundle_status("openclaw", bundle("openclaw", "2"));
  EXPECT_FALSE(state.status.openclaw_bundle.has_value());
  EXPECT_FALSE(state.status.codex_bundle.has_value());

  state.store_bundle_status("codex", bundle("codex", "2"));
  ASSERT_TRUE(state.status.codex_bundle.has_value());
  EXPECT_EQ(state.status.codex_bundle->version, "2");
  // A second codex store overwrites the first.
  state.store_bundle_status("codex", bundle("codex", "3"));
  EXPECT_EQ(state.status.codex_bundle->version, "3");

  // The first entry with the bundle's own id is replaced; others stay.
  state.store_bundle_status("claude_code", bundle("claude_code", "2"));
  EXPECT_EQ(versions(state.status),
            (std::vector<std::string>{"claude_code@2", "dravik@1", "claude_code@dup"}));
  // An id with no entry yet is appended at the end.
  state.store_bundle_status("hermes_agent", bundle("hermes_agent", "1"));
  EXPECT_EQ(versions(state.status), (std::vector<std::string>{"claude_code@2", "dravik@1",
                                                              "claude_code@dup", "hermes_agent@1"}));
  // The key is the bundle's app id, not the one given beside it.
  state.store_bundle_status("claude", bundle("dravik", "2"));
  // Matching by the given id would have appended a new entry, since none is called claude; instead
  // dravik@1 becomes dravik@2 in place.
  EXPECT_EQ(versions(state.status), (std::vector<std::string>{"claude_code@2", "dravik@2",
                                                              "claude_code@dup", "hermes_agent@1"}));
}

}  // namespace
}  // namespace tovimera
