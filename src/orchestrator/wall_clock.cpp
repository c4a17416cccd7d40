/*
 * Reads the system clock at 100-nanosecond resolution and decides, from the last scan time,
 * whether bundles need rescanning.
 */
#include "orchestrator/wall_clock.h"

namespace tovimera {

WallTime system_wall_time() {
  return std::chrono::floor<WallTicks>(std::chrono::system_clock::now());
}

bool bundle_rescan_due(const std::optional<WallTime>& last_refresh, WallTime now) {
  if (!last_refresh) return true;
  if (now < *last_refresh) return true;
  return now - *last_refresh > kBundleRescanInterval;
}

}  // namespace tovimera
