#include "common/body_pace.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using Clock = BodyPace::Clock;

constexpr BodyPaceRule kRule{10s, 1000};

TEST(BodyPace, ASteadySlowLinkAndAQuietSpellPass) {
  const Clock::time_point start{};
  BodyPace steady(kRule, start);
  // 100 bytes a second: exactly the minimum, window after window.
  for (int second = 1; second <= 60; ++second) {
    ASSERT_TRUE(steady.after_read(100, start + second * 1s).ok()) << second;
  }

  BodyPace bursty(kRule, start);
  ASSERT_TRUE(bursty.after_read(5000, start + 1s).ok());
  // Nothing for eight seconds, then the window closes on enough bytes.
  ASSERT_TRUE(bursty.after_read(10, start + 9s).ok());
  ASSERT_TRUE(bursty.after_read(10, start + 12s).ok());
}

TEST(BodyPace, ATrickleFailsAtTheFirstReadAfterAShortWindow) {
  const Clock::time_point start{};
  BodyPace pace(kRule, start);
  ASSERT_TRUE(pace.after_read(2000, start + 1s).ok());
  ASSERT_TRUE(pace.after_read(1, start + 10s).ok());  // the first window had enough
  ASSERT_TRUE(pace.after_read(1, start + 14s).ok());
  ASSERT_TRUE(pace.after_read(1, start + 18s).ok());
  Status cut = pace.after_read(1, start + 22s);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "body arrived too slowly: 3 bytes in 12000 ms, at least 1000 needed");
  EXPECT_EQ(cut.error_code(), ErrorCode::kTimeout);
}

}  // namespace
}  // namespace tovimera
