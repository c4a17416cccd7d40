/*
 * Adapts the enterprise portal to page commands. The plain functions take an optional session, the
 * portal state and a window host, and return JSON. The run_ wrappers build those inputs from the
 * command context, reading the orchestrator's current session on each call. An absent session
 * makes the identity list empty and refuses an open before the portal is asked.
 */
#include "commands/portal_commands.h"

namespace tovimera {

Json list_enterprise_identities(const std::optional<AccountSession>& session,
                                const EnterprisePortal& portal) {
  // An absent session is not an error here: the page gets an empty array.
  if (!session) return Json::array();
  return json_record_list(portal.identity_views(*session));
}

Result<Json> open_enterprise_portal(PortalWindowHost& host, const AccountGateway& gateway,
                                    const std::optional<AccountSession>& session,
                                    EnterprisePortal& portal, int64_t enterprise_id) {
  // Checked first, so a signed-out open never reaches the gateway or the window host.
  if (!session) return Error{"not_authenticated"};
  Result<OpenPortalResult> opened = portal.open_portal(host, gateway, *session, enterprise_id);
  if (!opened) return std::move(opened).take_error();
  return opened->to_json();
}

Result<Json> close_enterprise_portal(PortalWindowHost& host, EnterprisePortal& portal,
                                     std::string_view enterprise_code) {
  if (Status closed = portal.close_portal(host, enterprise_code); !closed) {
    return std::move(closed).take_error();
  }
  // Success carries no record; JSON null tells the page the close was requested.
  return Json(nullptr);
}

Json list_enterprise_portal_windows(const EnterprisePortal& portal) {
  return json_record_list(portal.list_windows());
}

Result<Json> run_list_enterprise_identities(CommandContext& context) {
  return list_enterprise_identities(context.state.orchestrator.current_session(),
                                    context.state.enterprise_portal);
}

Result<Json> run_open_enterprise_portal(CommandContext& context, int64_t enterprise_id) {
  const Orchestrator& orchestrator = context.state.orchestrator;
  // The host comes from the application handle; if the handle does not override
  // portal_window_host, the open fails with kWebviewCreateFailed.
  return open_enterprise_portal(context.app.portal_window_host(), orchestrator.gateway(),
                                orchestrator.current_session(), context.state.enterprise_portal,
                                enterprise_id);
}

Result<Json> run_close_enterprise_portal(CommandContext& context, std::string enterprise_code) {
  return close_enterprise_portal(context.app.portal_window_host(), context.state.enterprise_portal,
                                 enterprise_code);
}

void forget_closing_window(EnterprisePortal& portal, const RunEvent& event) {
  if (event.kind == RunEvent::Kind::kWindowCloseRequested) portal.forget_window(event.window_label);
}

}  // namespace tovimera
