/*
 * Gives the default market settings a task-ended hook that flags the bundles for rescan through a
 * captured orchestrator copy.
 */
#include "orchestrator/orchestrated_market.h"

namespace tovimera {

MarketTaskSettings orchestrated_market_settings(const Orchestrator& orchestrator) {
  MarketTaskSettings settings = default_market_task_settings();
  settings.task_ended = [orchestrator] { orchestrator.note_bundles_changed(); };
  return settings;
}

}  // namespace tovimera
