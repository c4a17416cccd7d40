/*
 * Binds each profile row of the command table to one Orchestrator call on the context's state. The
 * decoded texts pass through in the row's key order, and answer() turns the returned record into
 * the page's JSON or its error text. No function here checks or changes its arguments, so an empty
 * text reaches the orchestrator as it came.
 */
#include "commands/profile_commands.h"

#include "commands/record_answer.h"

namespace tovimera {

// The profile text is taken only so the row's key count matches this signature; it is dropped, and
// the call is the same as apply_current_codex_profile.
Result<Json> run_apply_codex_profile(CommandContext& context, std::string) {
  return run_apply_current_codex_profile(context);
}

Result<Json> run_apply_current_codex_profile(CommandContext& context) {
  return answer(context.state.orchestrator.apply_current_codex_profile());
}

Result<Json> run_apply_current_openclaw_profile(CommandContext& context) {
  return answer(context.state.orchestrator.apply_current_openclaw_profile());
}

Result<Json> run_apply_current_market_profile(CommandContext& context, std::string app_id) {
  return answer(context.state.orchestrator.apply_current_market_profile(app_id));
}

Result<Json> run_apply_custom_openclaw_profile(CommandContext& context, std::string provider_id,
                                               std::string model, std::string base_url,
                                               std::string api_key, std::string api_mode) {
  return answer(context.state.orchestrator.apply_custom_openclaw_profile(provider_id, model,
                                                                         base_url, api_key,
                                                                         api_mode));
}

Result<Json> run_apply_custom_market_profile(CommandContext& context, std::string app_id,
                                             std::string provider_id, std::string model,
                                             std::string base_url, std::string api_key,
                                             std::string protocol) {
  return answer(context.state.orchestrator.apply_custom_market_profile(
      app_id, provider_id, model, base_url, api_key, protocol));
}

Result<Json> run_auto_maintain_profiles(CommandContext& context) {
  // The reason is fixed here, so the page cannot choose it.
  return answer(context.state.orchestrator.auto_maintain_profiles("desktop_auto_maintain"));
}

}  // namespace tovimera
