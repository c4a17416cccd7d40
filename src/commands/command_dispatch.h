// Answers one page request from a command table: the row is found by its
// exact name, every argument is read before anything runs (a refused
// argument changes nothing), and the operation's JSON or error text is the
// answer. The operation runs on the calling thread to completion.
#ifndef TOVIMERA_COMMANDS_COMMAND_DISPATCH_H_
#define TOVIMERA_COMMANDS_COMMAND_DISPATCH_H_

#include <span>
#include <string>
#include <string_view>

#include "commands/command_request.h"
#include "commands/command_row.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// Refusals: "command <name> not found" for a name no connected row has;
// "invalid args `<key>` for command `<name>`: <reason>" for the first
// argument that is missing or of the wrong kind. An unexpected fault inside
// the operation is answered with its text: it must never unwind into the
// window toolkit that delivered the request.
Result<Json> dispatch(std::span<const CommandRow> table, const CommandRequest& request,
                      CommandContext& context);

std::string command_not_found_text(std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_DISPATCH_H_
