// What the market task tests share: a sink that records the events a task
// sends, read as records, and a stand-in for the orchestrator's profile
// writes.
#ifndef TOVIMERA_TESTS_MARKET_MARKET_TASK_FIXTURES_H_
#define TOVIMERA_TESTS_MARKET_MARKET_TASK_FIXTURES_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/event_sink.h"
#include "market/market_manager.h"
#include "market/market_profile_refresher.h"
#include "market/market_task.h"

namespace tovimera::testing {

// The events of a sink nobody else drains, in the order sent.
class RecordingSink {
 public:
  std::shared_ptr<EventSink> sink = std::make_shared<EventSink>(nullptr);

  // Every payload that arrived and was not handed out yet; each event must
  // be a market-task event.
  std::vector<Json> take() {
    std::vector<Json> payloads = std::move(unread_);
    unread_.clear();
    for (AppEvent& event : sink->take_pending()) {
      EXPECT_EQ(event.name, kMarketTaskEvent);
      payloads.push_back(std::move(event.payload));
    }
    return payloads;
  }

  // The payloads up to and including the first record in a final phase of
  // each app of `app_ids` (later ones stay for the next call); fails the
  // test when one does not come within `limit`.
  std::vector<Json> until_final(std::initializer_list<std::string_view> app_ids,
                                std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::set<std::string, std::less<>> waiting(app_ids.begin(), app_ids.end());
    std::vector<Json> payloads;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<Json> arrived = take();
      for (size_t i = 0; i < arrived.size(); ++i) {
        payloads.push_back(arrived[i]);
        const Json& last = payloads.back();
        if (!is_active_task_phase(last["phase"].get<std::string>())) {
          waiting.erase(last["app_id"].get<std::string>());
        }
        if (waiting.empty()) {
          unread_.assign(arrived.begin() + static_cast<std::ptrdiff_t>(i) + 1, arrived.end());
          return payloads;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no final record of " << *waiting.begin() << " after " << payloads.size()
                  << " events";
    return payloads;
  }
  std::vector<Json> until_final(std::string_view app_id) { return until_final({app_id}); }

 private:
  std::vector<Json> unread_;
};

// The phases of `payloads`, "downloading" progress records (told by their
// size text: a first one may come before any byte) shown once as
// "downloading...".
inline std::vector<std::string> phases_of(const std::vector<Json>& payloads) {
  std::vector<std::string> phases;
  for (const Json& payload : payloads) {
    std::string phase = payload["phase"];
    if (payload["message"].get<std::string>().starts_with("正在下载：")) phase = "downloading...";
    if (phase == "downloading..." && !phases.empty() && phases.back() == phase) continue;
    phases.push_back(std::move(phase));
  }
  return phases;
}

// The first payload in `phase` (a null object when none).
inline Json first_in_phase(const std::vector<Json>& payloads, std::string_view phase) {
  for (const Json& payload : payloads) {
    if (payload["phase"] == phase && payload["downloaded_bytes"] == 0) return payload;
  }
  ADD_FAILURE() << "no " << phase << " record";
  return Json::object();
}

// The orchestrator's profile writes as a test sets them: every write
// succeeds with `model` unless `error` is set. Calls are recorded by app id.
class FakeProfiles : public MarketProfileRefresher {
 public:
  std::string model = "gpt-test";
  std::optional<std::string> error;
  std::vector<std::string> calls;

  Result<SwitchCoreResult> apply_current_codex_profile() override {
    calls.push_back("codex");
    if (error) return Error{*error};
    SwitchCoreResult written;
    written.model = model;
    return written;
  }
  Result<OpenClawProfileApplyResult> apply_current_openclaw_profile() override {
    calls.push_back("openclaw");
    if (error) return Error{*error};
    OpenClawProfileApplyResult written;
    written.model = model;
    return written;
  }
  Result<MarketProfileApplyResult> apply_current_market_profile(std::string_view app_id) override {
    calls.push_back(std::string(app_id));
    if (error) return Error{*error};
    MarketProfileApplyResult written;
    written.app_id = app_id;
    written.display_name = "托米拉 " + std::string(app_id);
    written.model = model;
    return written;
  }
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_MARKET_TASK_FIXTURES_H_
