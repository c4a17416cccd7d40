// The page's commands as data: all of them, one row each, in their fixed
// order, and the one handler that answers the page from them.
#ifndef TOVIMERA_COMMANDS_COMMAND_TABLE_H_
#define TOVIMERA_COMMANDS_COMMAND_TABLE_H_

#include <span>

#include "commands/command_dispatch.h"
#include "commands/command_request.h"
#include "commands/command_row.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// Every command of the page, connected or not yet.
std::span<const CommandRow> command_table();

// Answers one page request from the command table against the
// application's state (see dispatch).
Result<Json> invoke_handler(const CommandRequest& request, AppHandle& app);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_TABLE_H_
