// A rule against bodies that trickle. A peer that sends a byte now and then,
// each just inside the read time-out, would otherwise hold a download (and
// the thread, perhaps the window, waiting on it) for as long as it likes.
// The rule asks for a minimum number of bytes in every window of time: a
// healthy slow link passes, a single stall shorter than the read time-out
// passes, a trickle is cut at its first read after a window falls short.
// There is still no deadline on the whole transfer.
#ifndef TOVIMERA_COMMON_BODY_PACE_H_
#define TOVIMERA_COMMON_BODY_PACE_H_

#include <chrono>
#include <cstdint>

#include "common/result.h"

namespace tovimera {

struct BodyPaceRule {
  // Longer than any read time-out of the system's downloads, so one quiet
  // spell the read time-out allows never fails the rule alone.
  std::chrono::milliseconds window = std::chrono::minutes(5);
  // About 1 KiB a second on average.
  uint64_t min_bytes_per_window = 300 * 1024;
};

// Counts the bytes of one transfer in consecutive windows, the first starting
// when the pace is made.
class BodyPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BodyPace(BodyPaceRule rule, Clock::time_point start = Clock::now());

  // Called after every read with the bytes it delivered. Once a window has
  // passed, its count is judged and the next window begins. A window that
  // fell short fails (kTimeout) with "body arrived too slowly: <n> bytes in
  // <ms> ms, at least <min> needed".
  [[nodiscard]] Status after_read(uint64_t bytes, Clock::time_point now = Clock::now());

 private:
  BodyPaceRule rule_;
  Clock::time_point window_start_;
  uint64_t bytes_in_window_ = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_BODY_PACE_H_
