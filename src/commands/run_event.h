// Events of the running application that start-up's callback sees, and the
// one callback start-up installs.
#ifndef TOVIMERA_COMMANDS_RUN_EVENT_H_
#define TOVIMERA_COMMANDS_RUN_EVENT_H_

#include <functional>
#include <string>

#include "commands/command_request.h"

namespace tovimera {

struct RunEvent {
  enum class Kind { kWindowCloseRequested };
  Kind kind;
  std::string window_label;
};

using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

// Called on the main thread for every run event, after the shell's own
// handling.
void on_run_event(AppHandle& app, const RunEvent& event);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_RUN_EVENT_H_
