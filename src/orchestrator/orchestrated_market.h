// The market as the orchestrator's app runs it: every task that ends tells
// the orchestrator that the apps' files may have changed, so the page's
// status refresh after a task shows the bundles as the task left them.
#ifndef TOVIMERA_ORCHESTRATOR_ORCHESTRATED_MARKET_H_
#define TOVIMERA_ORCHESTRATOR_ORCHESTRATED_MARKET_H_

#include "market/market_manager.h"
#include "orchestrator/orchestrator.h"

namespace tovimera {

// The default market settings, with `task_ended` noting the change on a
// handle of `orchestrator`.
MarketTaskSettings orchestrated_market_settings(const Orchestrator& orchestrator);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ORCHESTRATED_MARKET_H_
