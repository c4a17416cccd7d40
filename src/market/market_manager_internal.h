// The one way into the task map, for the manager and for tests that need a
// fault while the lock is held.
#ifndef TOVIMERA_MARKET_MARKET_MANAGER_INTERNAL_H_
#define TOVIMERA_MARKET_MARKET_MANAGER_INTERNAL_H_

#include <functional>

#include "market/market_manager.h"

namespace tovimera {

// Runs `use` under the task-map lock. An exception out of `use` leaves the
// lock poisoned and goes on to the caller; a poisoned lock answers "market
// task lock poisoned" and `use` does not run.
Status with_task_map(const MarketManager& manager, const std::function<void(MarketTaskMap&)>& use);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_MANAGER_INTERNAL_H_
