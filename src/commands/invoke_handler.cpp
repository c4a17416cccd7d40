#include "commands/invoke_handler.h"

namespace tovimera {

void register_app_state(StateRegistry& /*states*/) {
  // The Orchestrator, the MarketManager and the EnterprisePortal are
  // registered here, in this order, as each of them is built.
}

Result<Json> invoke_handler(const CommandRequest& request, AppHandle& /*app*/) {
  // No command is in the table yet: every name is unknown.
  return Error{command_not_found_text(request.name)};
}

void on_run_event(AppHandle& /*app*/, const RunEvent& /*event*/) {
  // A closing window is forgotten by the enterprise portal here; the close
  // itself always goes ahead.
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tovimera
