// The process start-up: the start line, the state objects, the command
// handler, building the application and running its event loop, all under one
// fault handler that turns a failure into one crash-log line and one dialog.
// The caller ends the process with the returned status (end_process).
#ifndef TOVIMERA_STARTUP_DESKTOP_STARTUP_H_
#define TOVIMERA_STARTUP_DESKTOP_STARTUP_H_

#include <string>

#include "commands/app_state.h"
#include "commands/command_request.h"
#include "commands/run_event.h"

namespace tovimera {

// What start-up needs of the window shell; the GTK shell implements it and
// tests put a stand-in in its place.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;

  // Builds the application with its one main window, which starts loading
  // the page; `state` outlives the shell. The error is the shell's own text.
  virtual Status build(AppState& state, InvokeHandler handler) = 0;

  // Runs the event loop until the last window has closed.
  virtual void run(RunEventHandler on_run_event) = 0;

  // Shows the modal failure dialog and returns once it is dismissed.
  virtual void show_startup_failure_dialog(const std::string& text) = 0;
};

// Runs the application; returns the process exit status: 0 once the last
// window has closed, 1 after a start-up failure was logged and shown.
int run_desktop(DesktopShell& shell);

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_DESKTOP_STARTUP_H_
