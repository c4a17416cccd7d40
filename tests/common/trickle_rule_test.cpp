#include "common/trickle_rule.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using Clock = TrickleGuard::Clock;

// Feeds `bytes` every `gap` for `duration`; gives the first failure's
// offset in ms, or -1 when the stream passed.
long first_failure(const TrickleLimits& limits, size_t bytes, std::chrono::milliseconds gap,
                   std::chrono::milliseconds duration) {
  const Clock::time_point start{};
  TrickleGuard guard(limits, start);
  for (auto at = gap; at <= duration; at += gap) {
    if (!guard.on_received(bytes, start + at).ok()) return static_cast<long>(at.count());
  }
  return -1;
}

TEST(TrickleRule, EachWindowMustBringTheMinimumRate) {
  const TrickleLimits limits;  // 1024 bytes per second over 60 s windows
  struct Case {
    size_t bytes;
    std::chrono::milliseconds gap;
    long want;
  };
  const Case cases[] = {
      // A 16 kbit/s line for an hour, and exactly the minimum rate.
      {2000, 1000ms, -1},
      {1024, 1000ms, -1},
      // One byte just inside each 15 s read time-out: judged with the first
      // byte after the first window.
      {1, 14000ms, 70000},
      // Just under the minimum.
      {1000, 1000ms, 60000},
      // Big bursts far apart still average enough.
      {1024 * 59, 59000ms, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_failure(limits, c.bytes, c.gap, 3600s), c.want)
        << c.bytes << "/" << c.gap.count();
  }
}

TEST(TrickleRule, TheFailureSaysWhichRuleEndedTheBody) {
  const Clock::time_point start{};
  TrickleGuard guard({.window = 500ms, .min_bytes_per_second = 10}, start);
  EXPECT_TRUE(guard.on_received(1, start + 100ms).ok());
  const Status failed = guard.on_received(1, start + 900ms);
  EXPECT_EQ(failed.error(), "reply arrived slower than 10 bytes per second over 500 ms");
  EXPECT_EQ(failed.error_code(), ErrorCode::kTimeout);
}

}  // namespace
}  // namespace tovimera
