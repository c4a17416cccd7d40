/*
 * Binds the start, stop, install and launch rows to the matching Orchestrator call on the
 * context's state. Each call's record goes back to the page as JSON, or its error text goes back
 * unchanged, through answer().
 */
#include "commands/service_commands.h"

#include "commands/record_answer.h"

namespace tovimera {

Result<Json> run_start(CommandContext& context) {
  return answer(context.state.orchestrator.start());
}

Result<Json> run_stop(CommandContext& context) { return answer(context.state.orchestrator.stop()); }

Result<Json> run_install_required_apps(CommandContext& context) {
  return answer(context.state.orchestrator.install_required_apps());
}

Result<Json> run_install_openclaw(CommandContext& context) {
  return answer(context.state.orchestrator.install_openclaw());
}

Result<Json> run_launch_openclaw(CommandContext& context) {
  return answer(context.state.orchestrator.launch_openclaw());
}

// The app id is not checked here; it reaches launch_market_app as decoded.
Result<Json> run_launch_market_app(CommandContext& context, std::string app_id) {
  return answer(context.state.orchestrator.launch_market_app(app_id));
}

}  // namespace tovimera
