// Ends a streamed body that trickles. Artifacts and bundles stream to disk
// with no size cap and no total deadline, and each single read only waits a
// few seconds; a peer that sends one byte just inside every read time-out
// would otherwise hold the download, and the window waiting on it, forever.
//
// The rule: the body is measured in consecutive windows (60 s by default)
// from its first byte; at the end of each window the bytes of that window,
// averaged over its length, must reach the minimum rate (1024 bytes per
// second by default). A slow but steady link passes however long the body
// is: even a 16 kbit/s line brings twice the minimum. A link that stalls
// outright still ends by the read time-out, as before.
#ifndef TOVIMERA_COMMON_TRICKLE_RULE_H_
#define TOVIMERA_COMMON_TRICKLE_RULE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/result.h"

namespace tovimera {

struct TrickleLimits {
  std::chrono::milliseconds window = std::chrono::seconds(60);
  std::uint64_t min_bytes_per_second = 1024;
};

class TrickleGuard {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TrickleGuard(const TrickleLimits& limits, Clock::time_point start = Clock::now())
      : limits_(limits), window_start_(start) {}

  // Counts bytes that arrived at `now`. Once a window has passed, fails
  // (kTimeout) when it brought too few: "reply arrived slower than N bytes
  // per second over M ms".
  [[nodiscard]] Status on_received(std::size_t bytes, Clock::time_point now = Clock::now());

 private:
  TrickleLimits limits_;
  Clock::time_point window_start_;
  std::uint64_t window_bytes_ = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_TRICKLE_RULE_H_
