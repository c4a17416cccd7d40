/*
 * Judges a transfer's pace one window at a time. after_read adds each read's bytes to the current
 * window. Once the window's length has passed, it either fails or starts a fresh window at that
 * read's time.
 */
#include "common/body_pace.h"

#include <string>

namespace tovimera {

BodyPace::BodyPace(BodyPaceRule rule, Clock::time_point start)
    : rule_(rule), window_start_(start) {}

Status BodyPace::after_read(uint64_t bytes, Clock::time_point now) {
  bytes_in_window_ += bytes;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - window_start_);
  // A window is judged only at the first read after it ends, and that read's bytes count too. With
  // the defaults, 200000 bytes and then 1000 more at 330000 ms give 201000 < 307200, so the read
  // fails with kTimeout.
  if (elapsed < rule_.window) return ok_status();
  if (bytes_in_window_ < rule_.min_bytes_per_window) {
    return Error{ErrorCode::kTimeout, "body arrived too slowly: " +
                                          std::to_string(bytes_in_window_) + " bytes in " +
                                          std::to_string(elapsed.count()) + " ms, at least " +
                                          std::to_string(rule_.min_bytes_per_window) + " needed"};
  }
  window_start_ = now;
  bytes_in_window_ = 0;
  return ok_status();
}

}  // namespace tovimera
