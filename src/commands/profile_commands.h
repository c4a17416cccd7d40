// The page's profile commands, one function each for its table row: the
// decoded texts go to the orchestrator's body unchanged and its result
// record goes back to the page.
#ifndef TOVIMERA_COMMANDS_PROFILE_COMMANDS_H_
#define TOVIMERA_COMMANDS_PROFILE_COMMANDS_H_

#include <string>

#include "commands/command_table.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// The profile text must be sent but is not used: the plan is the active
// one, as for apply_current_codex_profile.
Result<Json> run_apply_codex_profile(CommandContext& context, std::string profile);
Result<Json> run_apply_current_codex_profile(CommandContext& context);
Result<Json> run_apply_current_openclaw_profile(CommandContext& context);
Result<Json> run_apply_current_market_profile(CommandContext& context, std::string app_id);
Result<Json> run_apply_custom_openclaw_profile(CommandContext& context, std::string provider_id,
                                               std::string model, std::string base_url,
                                               std::string api_key, std::string api_mode);
Result<Json> run_apply_custom_market_profile(CommandContext& context, std::string app_id,
                                             std::string provider_id, std::string model,
                                             std::string base_url, std::string api_key,
                                             std::string protocol);
// The maintenance with the reason "desktop_auto_maintain".
Result<Json> run_auto_maintain_profiles(CommandContext& context);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_PROFILE_COMMANDS_H_
