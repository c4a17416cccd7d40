#include "commands/command_table.h"

#include <vector>

#include "commands/command_args.h"
#include "commands/portal_commands.h"
#include "updates/update_apply.h"
#include "updates/update_commands.h"

namespace tovimera {
namespace {

// The result record's JSON, or its error unchanged.
template <typename Record>
Result<Json> answer(Result<Record> outcome) {
  if (!outcome) return std::move(outcome).take_error();
  return outcome->to_json();
}

Result<std::string> source_argument(const CommandRequest& request) {
  return text_argument(request, "source");
}

Result<Json> run_check_update_manifest(CommandContext&, std::string source) {
  return answer(check_update_manifest(source));
}

Result<Json> run_apply_update_manifest(CommandContext&, std::string source) {
  return answer(apply_update_manifest(source));
}

Result<Json> run_list_enterprise_portal_windows(CommandContext& context, NoArguments) {
  return list_enterprise_portal_windows(context.state.enterprise_portal);
}

Result<Json> run_check_app_update(CommandContext&, NoArguments) {
  return answer(check_app_update());
}

const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
      command_row<std::string>("check_update_manifest", source_argument, run_check_update_manifest),
      command_row<std::string>("apply_update_manifest", source_argument, run_apply_update_manifest),
      command_row<NoArguments>("list_enterprise_portal_windows", no_arguments,
                               run_list_enterprise_portal_windows),
      command_row<NoArguments>("check_app_update", no_arguments, run_check_app_update),
  };
  return table;
}

}  // namespace

std::span<const CommandRow> command_table() { return rows(); }

Result<Json> invoke_handler(const CommandRequest& request, AppHandle& app) {
  for (const CommandRow& row : command_table()) {
    if (row.name != request.name) continue;
    CommandContext context{app.state(), app};
    return row.invoke(request, context);
  }
  return Error{command_not_found_text(request.name)};
}

std::string command_not_found_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

}  // namespace tovimera
