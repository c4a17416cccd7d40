// The application-wide state objects the commands work on, built once by
// start-up before the first window exists and kept for the life of the
// process. Each object guards itself; the table hands each command the ones
// it names.
#ifndef TOVIMERA_COMMANDS_APP_STATE_H_
#define TOVIMERA_COMMANDS_APP_STATE_H_

namespace tovimera {

struct AppState {
  // The Orchestrator, the MarketManager and the EnterprisePortal join here,
  // in this order, as each of them is built.
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_APP_STATE_H_
