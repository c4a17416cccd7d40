// The one handler of page commands and the state it needs, installed by
// start-up: the state objects are registered here and the command table is
// reached from here.
#ifndef TOVIMERA_COMMANDS_INVOKE_HANDLER_H_
#define TOVIMERA_COMMANDS_INVOKE_HANDLER_H_

#include <string>
#include <string_view>

#include "commands/command_request.h"

namespace tovimera {

// Registers the application-wide state objects, in their fixed order, each once.
void register_app_state(StateRegistry& states);

// Answers one page request: the command's result or its error text.
Result<Json> invoke_handler(const CommandRequest& request, AppHandle& app);

// Called on the main thread for every run event, after the shell's own handling.
void on_run_event(AppHandle& app, const RunEvent& event);

// The refusal of a name that matches no command.
std::string command_not_found_text(std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_INVOKE_HANDLER_H_
