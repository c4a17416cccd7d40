// The market task manager: what a start request stores, sends and answers,
// one active task per app, the failed record, a worker that cannot start, a
// broken lock. Workers are held back where a test needs the map to stand
// still, and run for real where it does not.
#include "market/market_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>

#include "market/market_manager_internal.h"
#include "market_task_fixtures.h"
#include "platform/linux_installer_operations.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::RecordingSink;

// Worker bodies kept instead of started: the queued record stays the latest.
struct HeldWorkers {
  // Bodies kept here are never run, so each app's queued record stays its latest; tests count them
  // to learn how many workers the manager asked to start.
  std::vector<std::function<void()>> bodies;

  // The returned start function captures this, so each test declares its HeldWorkers before the
  // manager that holds the function.
  MarketWorkerStart start() {
    return [this](std::function<void()> body) {
      bodies.push_back(std::move(body));
      return ok_status();
    };
  }
};

// Every manager built here gets recording installer operations and an empty second setting, so
// only the worker start differs between tests.
MarketManager manager_with(MarketWorkerStart start) {
  return MarketManager(MarketTaskSettings{
      std::make_shared<testing::RecordingInstallerOperations>(), {}, std::move(start)});
}

// The record's JSON with the time left out, for whole-record comparisons.
std::string without_time(Json record) {
  // The time must be above 1'600'000'000 before it is zeroed, so a record with a missing or zero
  // time still fails the comparison.
  EXPECT_GT(record["updated_at"].get<uint64_t>(), 1'600'000'000u);
  // Zeroing the time lets whole records be compared with literals that end in "updated_at":0.
  record["updated_at"] = 0;
  return record.dump();
}

// Builds an install record at progress 50 in any phase, for publishing straight into the map
// without a worker.
MarketTaskStatus record_in(std::string app_id, std::string phase) {
  return market_task_record(std::move(app_id), MarketAction::kInstall, "name", std::move(phase), 50,
                            "a step");
}

// " Claude-Code " is trimmed, lowercased and its hyphen turned into an underscore, giving
// "claude_code". The answer, the one sent event and the one stored record must all be the same
// record.
TEST(MarketManager, AnAcceptedRequestIsStoredAndSentBeforeTheAnswer) {
  HeldWorkers workers;
  MarketManager manager = manager_with(workers.start());
  RecordingSink events;
  EXPECT_TRUE(manager.tasks().empty());

  const Result<MarketInstallStartResult> started =
      manager.start_install(events.sink, nullptr, " Claude-Code ");
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(started->accepted);
  EXPECT_EQ(without_time(started->task.to_json()),
            R"({"app_id":"claude_code","action":"install","display_name":"Claude Code",)"
            R"("phase":"queued","progress":0,"downloaded_bytes":0,"total_bytes":null,)"
            R"("message":"已加入后台安装队列","install_command":null,"installer_pid":null,)"
            R"("error":null,"updated_at":0})");
  const std::vector<Json> sent = events.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], started->task.to_json());
  ASSERT_EQ(manager.tasks().size(), 1u);
  EXPECT_EQ(manager.tasks()[0].to_json(), started->task.to_json());
  // Exactly one worker body is held, and it has not run.
  EXPECT_EQ(workers.bodies.size(), 1u);

  // Each row pairs a start call with the normalized id, action, display name and queue message it
  // must produce.
  const struct {
    std::function<Result<MarketInstallStartResult>()> start;
    const char* app_id;
    const char* action;
    const char* display_name;
    const char* message;
  } cases[] = {
      {[&] { return manager.start_update(events.sink, nullptr, "CODEX"); }, "codex", "update",
       "Codex 桌面端", "已加入后台更新队列"},
      {[&] { return manager.start_uninstall(events.sink, "hermes-agent"); }, "hermes_agent",
       "uninstall", "Hermes Agent", "已加入后台卸载队列"},
  };
  for (const auto& c : cases) {
    const Result<MarketInstallStartResult> queued = c.start();
    ASSERT_TRUE(queued.ok()) << queued.error();
    EXPECT_TRUE(queued->accepted);
    EXPECT_EQ(queued->task.app_id, c.app_id);
    EXPECT_EQ(queued->task.action, c.action);
    EXPECT_EQ(queued->task.display_name, c.display_name);
    EXPECT_EQ(queued->task.message, c.message);
    // take() drains the sink, so each row sees only the single event its own start sent.
    EXPECT_EQ(events.take(), std::vector<Json>{queued->task.to_json()});
  }
  // Three different apps give three records and three held workers.
  EXPECT_EQ(manager.tasks().size(), 3u);
  EXPECT_EQ(workers.bodies.size(), 3u);
}

TEST(MarketManager, ABusyAppAnswersWithItsLatestRecordAndNothingHappens) {
  HeldWorkers workers;
  MarketManager manager = manager_with(workers.start());
  RecordingSink events;
  const Result<MarketInstallStartResult> first =
      manager.start_install(events.sink, nullptr, "dravik");
  ASSERT_TRUE(first.ok()) << first.error();
  // Drop the first queued event so the counts below see only new sends.
  events.take();

  // One task per app, whatever the action.
  const std::vector<std::function<Result<MarketInstallStartResult>()>> requests = {
      [&] { return manager.start_install(events.sink, nullptr, "dravik"); },
      [&] { return manager.start_update(events.sink, nullptr, " DRAVIK"); },
      [&] { return manager.start_uninstall(events.sink, "dravik"); },
  };
  // A refusal is still ok(), with accepted false and the unchanged existing record; " DRAVIK"
  // normalizes to the same busy app.
  for (const auto& request : requests) {
    const Result<MarketInstallStartResult> refused = request();
    ASSERT_TRUE(refused.ok()) << refused.error();
    EXPECT_FALSE(refused->accepted);
    EXPECT_EQ(refused->task.to_json(), first->task.to_json());
  }
  // A downloading record is still active, so the next start is refused and answers with this newer
  // record.
  ASSERT_TRUE(manager.publish_task(*events.sink, record_in("dravik", "downloading")).ok());
  const Result<MarketInstallStartResult> downloading =
      manager.start_install(events.sink, nullptr, "dravik");
  ASSERT_TRUE(downloading.ok()) << downloading.error();
  EXPECT_FALSE(downloading->accepted);
  EXPECT_EQ(downloading->task.phase, "downloading");
  // The publish sent one event; the refusal sent none.
  EXPECT_EQ(events.take().size(), 1u) << "only the published record went out";
  EXPECT_EQ(workers.bodies.size(), 1u);

  // Another app is independent.
  ASSERT_TRUE(manager.start_install(events.sink, nullptr, "codex")->accepted);

  // A finished record lets the next request in, its queued record replacing it.
  for (const char* final_phase :
       {"failed", "installed", "installer_started", "uninstalled", "not_installed"}) {
    // Each final phase frees the app. The accepted update's queued record then replaces the final
    // one in place rather than adding a new one.
    ASSERT_TRUE(manager.publish_task(*events.sink, record_in("dravik", final_phase)).ok());
    const Result<MarketInstallStartResult> next =
        manager.start_update(events.sink, nullptr, "dravik");
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_TRUE(next->accepted) << final_phase;
    EXPECT_EQ(next->task.phase, "queued");
  }
  // Only two entries remain, dravik and codex, because records are replaced per app.
  EXPECT_EQ(manager.tasks().size(), 2u);
}

TEST(MarketManager, AnUnknownAppIsRefusedBeforeAnything) {
  HeldWorkers workers;
  MarketManager manager = manager_with(workers.start());
  RecordingSink events;
  // Partial names and the empty id are refused; " Gemini " normalizes before it is refused.
  for (const char* app_id : {"claude", "hermes", "", " Gemini "}) {
    const Result<MarketInstallStartResult> refused =
        manager.start_install(events.sink, nullptr, app_id);
    ASSERT_FALSE(refused.ok()) << app_id;
    EXPECT_TRUE(refused.error().starts_with("unknown market app: ")) << refused.error();
  }
  // The error text carries the normalized id, "gemini".
  EXPECT_EQ(manager.start_uninstall(events.sink, " Gemini ").error(), "unknown market app: gemini");
  // A refused unknown app sends nothing, stores nothing and starts no worker.
  EXPECT_TRUE(events.take().empty());
  EXPECT_TRUE(manager.tasks().empty());
  EXPECT_TRUE(workers.bodies.empty());
}

TEST(MarketManager, AWorkerThatCannotStartLeavesAFailedRecordNotABusyApp) {
  const std::string refusal =
      "failed to start market task worker: Resource temporarily unavailable";
  MarketManager manager =
      manager_with([&](std::function<void()>) { return Status(Error{refusal}); });
  RecordingSink events;
  // A second attempt proves that the failed record leaves codex free: it again goes queued, then
  // failed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Result<MarketInstallStartResult> started =
        manager.start_install(events.sink, nullptr, "codex");
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), refusal);
    const std::vector<Json> sent = events.take();
    ASSERT_EQ(sent.size(), 2u) << "queued, then failed";
    EXPECT_EQ(sent[0]["phase"], "queued");
    // The failed record has progress 100, the failure message prefix followed by the refusal, and
    // the refusal again as its error.
    EXPECT_EQ(
        without_time(sent[1]),
        R"({"app_id":"codex","action":"install","display_name":"Codex 桌面端","phase":"failed",)"
        R"("progress":100,"downloaded_bytes":0,"total_bytes":null,"message":"安装任务失败：)" +
            refusal + R"(","install_command":null,"installer_pid":null,"error":")" + refusal +
            R"(","updated_at":0})");
    // Both attempts share one entry, now in the failed phase.
    ASSERT_EQ(manager.tasks().size(), 1u);
    EXPECT_EQ(manager.tasks()[0].phase, "failed");
  }
}

TEST(MarketManager, AQueuedRecordThatCannotBeSentStartsNoWorker) {
  HeldWorkers workers;
  MarketManager manager = manager_with(workers.start());
  RecordingSink events;
  // Closing the sink first makes sending the queued record fail. That failure is returned and the
  // worker is never started.
  events.sink->close();
  const Result<MarketInstallStartResult> started =
      manager.start_install(events.sink, nullptr, "codex");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), kEventSinkClosedText);
  EXPECT_TRUE(workers.bodies.empty());
  // Stored all the same: the map always holds the newest record.
  ASSERT_EQ(manager.tasks().size(), 1u);
  EXPECT_EQ(manager.tasks()[0].phase, "queued");
}

TEST(MarketManager, ABrokenLockRefusesStartsAndPublishesAndListsNothing) {
  HeldWorkers workers;
  MarketManager manager = manager_with(workers.start());
  RecordingSink events;
  ASSERT_TRUE(manager.start_install(events.sink, nullptr, "codex")->accepted);
  events.take();

  // A throw inside the locked callback leaves the lock poisoned; the exception itself still
  // reaches the caller.
  EXPECT_THROW(
      (void)with_task_map(manager, [](MarketTaskMap&) { throw std::runtime_error("fault"); }),
      std::runtime_error);
  // A copy of the handle shares the broken lock.
  const MarketManager copy = manager;
  // Starts and publishes then fail with the poisoned-lock text, and the copy fails the same way.
  EXPECT_EQ(manager.start_install(events.sink, nullptr, "dravik").error(), kMarketTaskLockPoisoned);
  EXPECT_EQ(copy.publish_task(*events.sink, record_in("dravik", "installed")).error(),
            kMarketTaskLockPoisoned);
  // The unknown-app check runs before the lock is touched, so it still gives its own error.
  EXPECT_EQ(manager.start_task(events.sink, nullptr, "nobody", MarketAction::kInstall).error(),
            "unknown market app: nobody");
  // tasks() answers a poisoned lock with an empty list rather than an error.
  EXPECT_TRUE(manager.tasks().empty());
  EXPECT_TRUE(events.take().empty());
  EXPECT_EQ(workers.bodies.size(), 1u);
}

// Whoever watches the apps' files hears of every task's end once, after
// the final record is stored and before it is sent; never of a step.
TEST(MarketManager, EveryFinalRecordIsAnnouncedOnceBetweenStoringAndSending) {
  // Counts wake-ups. The sink calls this once per event, so it equals the events sent so far.
  size_t sent = 0;
  // Woken by every event here: each one is taken before the next comes.
  const auto sink = std::make_shared<EventSink>([&sent] { ++sent; });
  std::vector<std::string> announced;
  // Set after construction, because task_ended is captured before the manager exists.
  const MarketManager* watched = nullptr;
  MarketTaskSettings settings = default_market_task_settings();
  // Records the phase stored at the moment of the call and how many events had been sent by then.
  settings.task_ended = [&] {
    announced.push_back(watched->tasks().at(0).phase + " stored, " + std::to_string(sent) + " sent");
  };
  const MarketManager manager(std::move(settings));
  watched = &manager;
  for (const char* phase : {"queued", "downloading", "opening_installer", "installed", "failed",
                            "uninstalled", "not_installed", "installer_started"}) {
    // publish_task works on a const manager; each publish sends one event, drained here.
    ASSERT_TRUE(manager.publish_task(*sink, record_in("dravik", phase)).ok());
    EXPECT_EQ(sink->take_pending().size(), 1u) << phase;
  }
  // "installed" is the fourth publish: at its announcement three events were sent, so it was
  // stored but not yet sent. The first three phases are active and give no announcement.
  EXPECT_EQ(announced, (std::vector<std::string>{"installed stored, 3 sent", "failed stored, 4 sent",
                                                 "uninstalled stored, 5 sent",
                                                 "not_installed stored, 6 sent",
                                                 "installer_started stored, 7 sent"}));
}

TEST(MarketManager, AWholeTaskIsAnnouncedOnceFromItsWorker) {
  // Atomic because the real worker thread increments it.
  std::atomic<int> announced = 0;
  MarketTaskSettings settings = default_market_task_settings();
  settings.task_ended = [&announced] { ++announced; };
  MarketManager manager(std::move(settings));
  RecordingSink events;
  ASSERT_TRUE(manager.start_uninstall(events.sink, "dravik")->accepted);
  // until_final polls for up to 60 seconds until dravik reaches a final phase.
  EXPECT_EQ(events.until_final("dravik").back()["phase"], "not_installed");
  EXPECT_EQ(announced, 1);
}

// An operation that throws: the fault ends the task like an error.
class ThrowingOperations : public testing::RecordingInstallerOperations {
 public:
  // Throws instead of returning an error, to test how the worker handles an exception.
  Result<ProcessOutput> query_windows_build(const WindowsCommand&) override {
    throw std::runtime_error("build query broke");
  }
};

TEST(MarketManager, AFaultInsideTheWorkerEndsTheTaskFailed) {
  MarketManager manager(MarketTaskSettings{std::make_shared<ThrowingOperations>(), {}});
  RecordingSink events;
  ASSERT_TRUE(manager.start_install(events.sink, nullptr, "codex")->accepted);
  const std::vector<Json> sent = events.until_final("codex");
  // The throw skips every step between queued and failed; its message becomes the record's error.
  ASSERT_EQ(testing::phases_of(sent), (std::vector<std::string>{"queued", "failed"}));
  EXPECT_EQ(sent.back()["error"], "build query broke");
  EXPECT_EQ(sent.back()["message"], "安装任务失败：build query broke");
}

// Two workers at once, each reporting its own app, on real threads.
TEST(MarketManager, TasksOfDifferentAppsRunSideBySide) {
  MarketManager manager;
  RecordingSink events;
  ASSERT_TRUE(manager.start_uninstall(events.sink, "dravik")->accepted);
  ASSERT_TRUE(manager.start_uninstall(events.sink, "openclaw")->accepted);
  // Waits until both apps reach a final phase; their records may arrive interleaved.
  const std::vector<Json> sent = events.until_final({"dravik", "openclaw"});
  std::vector<std::string> dravik;
  std::vector<std::string> openclaw;
  // Records are split by app, so each app's own order can be checked whatever the interleaving.
  for (const Json& record : sent) {
    (record["app_id"] == "dravik" ? dravik : openclaw).push_back(record["phase"]);
  }
  const std::vector<std::string> expected = {"queued", "uninstalling", "not_installed"};
  EXPECT_EQ(dravik, expected);
  EXPECT_EQ(openclaw, expected);
  EXPECT_EQ(manager.tasks().size(), 2u);
  // Both stored records end in the final phase that was sent last.
  for (const MarketTaskStatus& record : manager.tasks()) EXPECT_EQ(record.phase, "not_installed");
}

}  // namespace
}  // namespace tovimera
