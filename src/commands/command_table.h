// The page's commands as data: one row per command with its name, its typed
// argument decoder and its function. The handler finds the row by the exact
// name, decodes every argument before the function runs (a refused argument
// changes nothing), and answers with the function's JSON or its error text
// unchanged.
#ifndef TOVIMERA_COMMANDS_COMMAND_TABLE_H_
#define TOVIMERA_COMMANDS_COMMAND_TABLE_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "commands/app_state.h"
#include "commands/command_request.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// What a command's function works with besides its arguments.
struct CommandContext {
  AppState& state;
  AppHandle& app;
};

template <typename Args>
using ArgumentDecoder = Result<Args> (*)(const CommandRequest&);
template <typename Args>
using CommandFunction = Result<Json> (*)(CommandContext&, Args);

struct CommandRow {
  std::string_view name;
  // The row's decoder and function joined: decode, then run.
  std::function<Result<Json>(const CommandRequest&, CommandContext&)> invoke;
};

// A row from its three parts.
template <typename Args>
CommandRow command_row(std::string_view name, ArgumentDecoder<Args> decode,
                       CommandFunction<Args> function) {
  return CommandRow{name, [decode, function](const CommandRequest& request,
                                             CommandContext& context) -> Result<Json> {
                      Result<Args> args = decode(request);
                      if (!args) return std::move(args).take_error();
                      return function(context, std::move(args).value());
                    }};
}

// Every command of the page, one row each, in the documented order.
std::span<const CommandRow> command_table();

// Answers one page request: the command's result or its error text; a name
// that no row has (compared exactly) is refused with "command <name> not
// found".
Result<Json> invoke_handler(const CommandRequest& request, AppHandle& app);

std::string command_not_found_text(std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_TABLE_H_
