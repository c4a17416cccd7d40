// The wall clock the status refresh measures its rescan window with, at the
// resolution the window is defined in (100 nanoseconds). No monotonic clock
// is involved: a clock set back must be seen as such. The orchestrator holds
// the clock as a handle so that tests can set the time.
#ifndef TOVIMERA_ORCHESTRATOR_WALL_CLOCK_H_
#define TOVIMERA_ORCHESTRATOR_WALL_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ratio>

namespace tovimera {

using WallTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using WallTime = std::chrono::time_point<std::chrono::system_clock, WallTicks>;
using WallClock = std::function<WallTime()>;

// The system clock, cut to whole 100-nanosecond ticks.
WallTime system_wall_time();

// How long a bundle scan stays fresh.
inline constexpr WallTicks kBundleRescanInterval = std::chrono::seconds(2);

// Whether the bundles are rescanned at `now`: never scanned, the clock went
// back, or more than the interval passed (exactly the interval does not).
bool bundle_rescan_due(const std::optional<WallTime>& last_refresh, WallTime now);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_WALL_CLOCK_H_
