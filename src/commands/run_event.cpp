/*
 * Routes every run event to the enterprise portal's window-close hook.
 */
#include "commands/run_event.h"

#include "commands/portal_commands.h"

namespace tovimera {

void on_run_event(AppHandle& app, const RunEvent& event) {
  forget_closing_window(app.state().enterprise_portal, event);
}

}  // namespace tovimera
