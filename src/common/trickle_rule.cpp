#include "common/trickle_rule.h"

#include <string>

namespace tovimera {

Status TrickleGuard::on_received(std::size_t bytes, Clock::time_point now) {
  window_bytes_ += bytes;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - window_start_);
  if (elapsed < limits_.window) return ok_status();
  // A window is judged when the first bytes after its end arrive, so it may
  // have run longer than its nominal length: the rate is taken over the time
  // it really took.
  const auto needed = limits_.min_bytes_per_second * static_cast<std::uint64_t>(elapsed.count());
  if (window_bytes_ * 1000 < needed) {
    return Error{ErrorCode::kTimeout,
                 "reply arrived slower than " + std::to_string(limits_.min_bytes_per_second) +
                     " bytes per second over " + std::to_string(limits_.window.count()) + " ms"};
  }
  window_start_ = now;
  window_bytes_ = 0;
  return ok_status();
}

}  // namespace tovimera
