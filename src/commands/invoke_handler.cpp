#include "commands/invoke_handler.h"

#include <memory>

#include "account/enterprise_portal.h"
#include "commands/portal_commands.h"

namespace tovimera {

void register_app_state(StateRegistry& states) {
  // The order is fixed: the Orchestrator and the MarketManager, once built,
  // are registered before the EnterprisePortal.
  states.manage(std::make_shared<EnterprisePortal>());
}

Result<Json> invoke_handler(const CommandRequest& request, AppHandle& /*app*/) {
  // No command is in the table yet: every name is unknown.
  return Error{command_not_found_text(request.name)};
}

void on_run_event(AppHandle& app, const RunEvent& event) {
  if (auto portal = app.states().get<EnterprisePortal>()) forget_closing_window(*portal, event);
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tovimera
