// Start-up builds the one AppState the commands work on, its objects in
// their fixed order, before the first window exists.
#ifndef TOVIMERA_STARTUP_APP_STATE_BUILDER_H_
#define TOVIMERA_STARTUP_APP_STATE_BUILDER_H_

#include <memory>

#include "commands/app_state.h"

namespace tovimera {

std::unique_ptr<AppState> build_app_state();

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_APP_STATE_BUILDER_H_
