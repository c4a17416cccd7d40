/*
 * Reads the system clock as whole seconds or milliseconds since the epoch, as an error or as 0
 * when the clock reads before it.
 */
#include "common/unix_time.h"

#include <chrono>

namespace tovimera {
namespace {

template <typename Unit>
Result<uint64_t> unix_time() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would wrap to a huge unsigned value, so it is reported as an error instead.
  if (since_epoch.count() < 0) {
    return Error{"second time provided was later than self"};
  }
  // The count is non-negative, so duration_cast truncates it down to whole units.
  return static_cast<uint64_t>(std::chrono::duration_cast<Unit>(since_epoch).count());
}

}  // namespace

Result<uint64_t> unix_time_secs() { return unix_time<std::chrono::seconds>(); }

Result<uint64_t> checked_unix_time_millis() { return unix_time<std::chrono::milliseconds>(); }

uint64_t unix_time_millis() {
  Result<uint64_t> millis = checked_unix_time_millis();
  return millis.ok() ? *millis : 0;
}

}  // namespace tovimera
