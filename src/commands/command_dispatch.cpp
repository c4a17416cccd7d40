/*
 * Runs one command request against the command table. It finds the row by name, decodes that row's
 * arguments, then calls the row's operation. Any exception the operation throws becomes an error
 * outcome instead of leaving dispatch.
 */
#include "commands/command_dispatch.h"

#include <algorithm>
#include <exception>

#include "commands/command_args.h"

namespace tovimera {
namespace {

// The text of a fault that is not a standard exception.
constexpr char kUnknownFaultText[] = "unknown panic";

Result<Json> run_answering_faults(const CommandOperation& operation, CommandContext& context,
                                  Arguments arguments) {
  // The arguments are moved into the operation. A standard exception's what() text becomes the
  // error message.
  try {
    return operation(context, std::move(arguments));
  } catch (const std::exception& fault) {
    return Error{fault.what()};
  } catch (...) {
    return Error{kUnknownFaultText};
  }
}

}  // namespace

Result<Json> dispatch(std::span<const CommandRow> table, const CommandRequest& request,
                      CommandContext& context) {
  // The search is a linear, exact and case-sensitive match on the name. When two rows share a
  // name, the first one is used.
  const auto row = std::ranges::find(table, std::string_view(request.name), &CommandRow::name);
  // A row with an empty operation counts as unknown, so both cases give, for example, "command foo
  // not found".
  if (row == table.end() || !row->operation) return Error{command_not_found_text(request.name)};
  Result<Arguments> arguments = read_arguments(request, row->parameters);
  if (!arguments) return std::move(arguments).take_error();
  return run_answering_faults(row->operation, context, std::move(arguments).value());
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tovimera
