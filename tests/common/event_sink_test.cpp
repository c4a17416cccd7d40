/*
 * Tests EventSink, which queues named JSON events from any thread and hands them over in emit
 * order through take_pending. Its wake callback fires when an emit starts a new batch, not once
 * per event. close drops the events still queued, and every later emit is refused with an error.
 */
#include "common/event_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tovimera {
namespace {

TEST(EventSink, EventsLeaveInOrderWithOneWakePerBatch) {
  int wakes = 0;
  // wakes counts the callback calls; the second emit finds a batch already waiting, so both emits
  // together give one wake.
  EventSink sink([&wakes] { ++wakes; });
  ASSERT_TRUE(sink.emit("a", Json{{"n", 1}}).ok());
  ASSERT_TRUE(sink.emit("b", Json{{"n", 2}}).ok());
  EXPECT_EQ(wakes, 1);
  std::vector<AppEvent> events = sink.take_pending();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "a");
  EXPECT_EQ(events[1].payload, (Json{{"n", 2}}));
  // The first take emptied the queue, so a second take finds nothing; the next emit starts a new
  // batch and wakes again, making 2.
  EXPECT_TRUE(sink.take_pending().empty());
  ASSERT_TRUE(sink.emit("c", Json(nullptr)).ok());
  EXPECT_EQ(wakes, 2);
}

TEST(EventSink, EachWorkersOrderHoldsAcrossThreads) {
  // With no wake callback the test must poll take_pending itself.
  EventSink sink(nullptr);
  constexpr int kWorkers = 4;
  constexpr int kEvents = 500;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&sink, w] {
      for (int n = 0; n < kEvents; ++n) {
        EXPECT_TRUE(sink.emit("w" + std::to_string(w), Json(n)).ok());
      }
    });
  }
  std::vector<AppEvent> all;
  // Polls until all 4 × 500 = 2000 events have arrived; the workers are joined only afterwards, so
  // the draining runs while they emit.
  while (all.size() < kWorkers * kEvents) {
    for (AppEvent& event : sink.take_pending()) all.push_back(std::move(event));
  }
  for (std::thread& worker : workers) worker.join();
  std::vector<int> next(kWorkers, 0);
  for (const AppEvent& event : all) {
    // Names are "w0" to "w3", so the digit after 'w' indexes next; each worker's payloads must
    // come out as 0, 1, 2, … even though the workers interleave.
    const int w = event.name[1] - '0';
    EXPECT_EQ(event.payload.get<int>(), next[w]++) << event.name;
  }
}

TEST(EventSink, AClosedSinkRefusesAndNeverWakes) {
  std::atomic<int> wakes = 0;
  EventSink sink([&wakes] { ++wakes; });
  ASSERT_TRUE(sink.emit("a", Json(1)).ok());
  sink.close();
  EXPECT_TRUE(sink.is_closed());
  // close dropped the event "a" that was still queued.
  EXPECT_TRUE(sink.take_pending().empty());
  const Status late = sink.emit("b", Json(2));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "event sink closed: the window shell is closing");
  // The refused emit does not call the callback, so the count stays at the single wake from "a".
  EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace tovimera
