// The application-wide state objects the commands work on, built once by
// start-up before the first window exists and kept for the life of the
// process. Each object guards itself; the table hands each command the ones
// it names.
#ifndef TOVIMERA_COMMANDS_APP_STATE_H_
#define TOVIMERA_COMMANDS_APP_STATE_H_

#include "account/enterprise_portal.h"
#include "market/market_manager.h"
#include "orchestrator/orchestrated_market.h"
#include "orchestrator/orchestrator.h"

namespace tovimera {

struct AppState {
  // Built in member order: the Orchestrator first (it creates the account
  // gateway and its service table), then the MarketManager, then the portal.
  Orchestrator orchestrator;
  // Its tasks tell the orchestrator when they end.
  MarketManager market_manager{orchestrated_market_settings(orchestrator)};
  EnterprisePortal enterprise_portal;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_APP_STATE_H_
