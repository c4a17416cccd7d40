// The page's start, stop, install and launch commands, one function each for
// its table row: the orchestrator's body runs and the status record it
// answers goes back to the page.
#ifndef TOVIMERA_COMMANDS_SERVICE_COMMANDS_H_
#define TOVIMERA_COMMANDS_SERVICE_COMMANDS_H_

#include <string>

#include "commands/command_table.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

Result<Json> run_start(CommandContext& context);
Result<Json> run_stop(CommandContext& context);
Result<Json> run_install_required_apps(CommandContext& context);
Result<Json> run_install_openclaw(CommandContext& context);
Result<Json> run_launch_openclaw(CommandContext& context);
Result<Json> run_launch_market_app(CommandContext& context, std::string app_id);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_SERVICE_COMMANDS_H_
