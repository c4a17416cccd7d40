#include "startup/app_state_builder.h"

namespace tovimera {

std::unique_ptr<AppState> build_app_state() {
  // The Orchestrator first, then the MarketManager, then the
  // EnterprisePortal: the members' order.
  return std::make_unique<AppState>();
}

}  // namespace tovimera
