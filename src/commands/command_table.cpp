#include "commands/command_table.h"

#include <string>
#include <vector>

#include "commands/account_commands.h"
#include "commands/portal_commands.h"
#include "commands/profile_commands.h"
#include "commands/record_answer.h"
#include "commands/service_commands.h"
#include "orchestrator/orchestrator_profile_refresher.h"
#include "updates/update_apply.h"
#include "updates/update_commands.h"

namespace tovimera {
namespace {

Result<Json> run_get_status(CommandContext& context) {
  return answer(context.state.orchestrator.get_status());
}

Result<Json> run_check_update_manifest(CommandContext&, std::string source) {
  return answer(check_update_manifest(source));
}

Result<Json> run_apply_update_manifest(CommandContext&, std::string source) {
  return answer(apply_update_manifest(source));
}

// The task's worker writes the app's managed profile at the end through a
// second Orchestrator sharing the state.
Result<Json> run_market_start_install(CommandContext& context, std::string app_id) {
  return answer(context.state.market_manager.start_install(
      context.app.event_sink(), market_profile_refresher(context.state.orchestrator), app_id));
}

Result<Json> run_market_start_update(CommandContext& context, std::string app_id) {
  return answer(context.state.market_manager.start_update(
      context.app.event_sink(), market_profile_refresher(context.state.orchestrator), app_id));
}

Result<Json> run_market_start_uninstall(CommandContext& context, std::string app_id) {
  return answer(context.state.market_manager.start_uninstall(context.app.event_sink(), app_id));
}

Result<Json> run_market_tasks(CommandContext& context) {
  return json_record_list(context.state.market_manager.tasks());
}

Result<Json> run_list_enterprise_portal_windows(CommandContext& context) {
  return list_enterprise_portal_windows(context.state.enterprise_portal);
}

// Arguments sent to it are ignored: it reads none.
Result<Json> run_check_app_update(CommandContext&) { return answer(check_app_update()); }

// One row per command, in the page's documented order, each `routed` to its
// function; keyed parameters are read in the order written.
const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> table = {
      routed("get_status", run_get_status),
      routed("send_sms_code", run_send_sms_code, text("phone"), text("scene")),
      routed("register", run_register, text("phone"), text("password"), text("smsCode")),
      routed("login", run_login, text("phone"), text("password")),
      routed("reset_password", run_reset_password, text("phone"), text("smsCode"),
             text("newPassword")),
      routed("change_password", run_change_password, text("oldPassword"), text("smsCode"),
             text("newPassword")),
      routed("start", run_start),
      routed("stop", run_stop),
      routed("recharge", run_recharge, real_number("amount")),
      routed("refresh_account", run_refresh_account),
      routed("refresh_recharge", run_refresh_recharge, text("orderId")),
      routed("redeem_invitation", run_redeem_invitation, text("code")),
      routed("set_profile", run_set_profile, text("profile")),
      routed("check_update_manifest", run_check_update_manifest, text("source")),
      routed("apply_update_manifest", run_apply_update_manifest, text("source")),
      // Requires `profile` and discards it: the same as the next row.
      routed("apply_codex_profile", run_apply_codex_profile, text("profile")),
      routed("apply_current_codex_profile", run_apply_current_codex_profile),
      routed("apply_current_openclaw_profile", run_apply_current_openclaw_profile),
      routed("apply_current_market_profile", run_apply_current_market_profile, text("appId")),
      routed("apply_custom_openclaw_profile", run_apply_custom_openclaw_profile, text("providerId"),
             text("model"), text("baseUrl"), text("apiKey"), text("apiMode")),
      routed("apply_custom_market_profile", run_apply_custom_market_profile, text("appId"),
             text("providerId"), text("model"), text("baseUrl"), text("apiKey"),
             text("protocol")),
      routed("install_required_apps", run_install_required_apps),
      routed("install_openclaw", run_install_openclaw),
      routed("launch_openclaw", run_launch_openclaw),
      routed("launch_market_app", run_launch_market_app, text("appId")),
      // Maintains with the reason "desktop_auto_maintain".
      routed("auto_maintain_profiles", run_auto_maintain_profiles),
      // The three starts take the application handle; install and update
      // also a second Orchestrator sharing the state, uninstall none.
      routed("market_start_install", run_market_start_install, text("appId")),
      routed("market_start_update", run_market_start_update, text("appId")),
      routed("market_start_uninstall", run_market_start_uninstall, text("appId")),
      routed("market_tasks", run_market_tasks),
      // An empty list while signed out.
      routed("list_enterprise_identities", run_list_enterprise_identities),
      // "not_authenticated" while signed out.
      routed("open_enterprise_portal", run_open_enterprise_portal, whole_number("enterpriseId")),
      // Null once asked to close.
      routed("close_enterprise_portal", run_close_enterprise_portal, text("enterpriseCode")),
      routed("list_enterprise_portal_windows", run_list_enterprise_portal_windows),
      routed("check_app_update", run_check_app_update),
  };
  return table;
}

}  // namespace

std::span<const CommandRow> command_table() { return rows(); }

Result<Json> invoke_handler(const CommandRequest& request, AppHandle& app) {
  CommandContext context{app.state(), app};
  return dispatch(command_table(), request, context);
}

}  // namespace tovimera
