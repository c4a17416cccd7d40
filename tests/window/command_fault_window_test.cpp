// A fault inside a command, in the real shell with the real page bridge and
// dispatcher: the page's call is rejected with the fault's text, and the
// window goes on answering.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "commands/command_table.h"
#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

// The real rows, with `recharge` connected to a body that faults.
std::vector<CommandRow> rows_with_a_faulting_recharge() {
  std::vector<CommandRow> rows(command_table().begin(), command_table().end());
  for (CommandRow& row : rows) {
    if (row.name != "recharge") continue;
    row.operation = [](CommandContext&, Arguments arguments) -> Result<Json> {
      throw std::runtime_error("充值记录损坏：" + std::to_string(std::get<double>(arguments[0])));
    };
  }
  return rows;
}

TEST(CommandFaultWindowTest, AFaultInsideACommandRejectsThePagesCallWithItsText) {
  const std::vector<CommandRow> rows = rows_with_a_faulting_recharge();
  AppState state;
  int loads = 0;
  ShellOptions options;
  options.launch_external = [](const std::string&) { return ok_status(); };
  options.on_page_loaded = [&](WebKitWebView*) { ++loads; };
  GtkDesktopShell shell(std::move(options));
  Status built = shell.build(state, [&](const CommandRequest& request, AppHandle& app) -> Result<Json> {
    // A handler of its own that faults outside the dispatcher: the bridge
    // still answers.
    if (request.name == "handler_fault") throw std::logic_error("handler fault");
    CommandContext context{app.state(), app};
    return dispatch(rows, request, context);
  });
  ASSERT_TRUE(built.ok()) << built.error();
  ASSERT_TRUE(spin_until([&] { return loads > 0; })) << "the packaged page never loaded";

  Result<std::string> answers = run_page_script(shell.main_view(), R"JS(
      const out = [];
      for (const [cmd, args] of [["recharge", {amount: 50}], ["handler_fault", {}],
                                 ["recharge", {amount: "50"}], ["list_enterprise_portal_windows", {}]]) {
        try { out.push(["resolved", await window.__TOVIMERA__.invoke(cmd, args)]); }
        catch (error) { out.push([typeof error, error]); }
      }
      return out;)JS");
  ASSERT_TRUE(answers.ok()) << answers.error();
  EXPECT_EQ(*answers, R"JS([["string","充值记录损坏：50.000000"],["string","handler fault"],)JS"
                      R"JS(["string","invalid args `amount` for command `recharge`: )JS"
                      R"JS(invalid type: string \"50\", expected f64"],["resolved",[]]])JS");
}

}  // namespace
}  // namespace tovimera::testing
