// The page's four enterprise-portal commands and the window-close hook, as
// plain functions: the command table hands them the state objects, the
// application's window host and the decoded arguments.
#ifndef TOVIMERA_COMMANDS_PORTAL_COMMANDS_H_
#define TOVIMERA_COMMANDS_PORTAL_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_gateway.h"
#include "account/account_session.h"
#include "account/enterprise_portal.h"
#include "account/portal_window_host.h"
#include "commands/command_request.h"
#include "commands/command_row.h"
#include "commands/run_event.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// `session` is a copy of the orchestrator's current session, absent while
// signed out; the orchestrator's lock is not held during any of these calls.

// The administrator identities; an empty list while signed out. Never fails.
Json list_enterprise_identities(const std::optional<AccountSession>& session,
                                const EnterprisePortal& portal);

// The opened or re-focused window; "not_authenticated" while signed out,
// without asking the portal.
Result<Json> open_enterprise_portal(PortalWindowHost& host, const AccountGateway& gateway,
                                    const std::optional<AccountSession>& session,
                                    EnterprisePortal& portal, int64_t enterprise_id);

// Null once the window was asked to close, else the portal's error text.
Result<Json> close_enterprise_portal(PortalWindowHost& host, EnterprisePortal& portal,
                                     std::string_view enterprise_code);

// The recorded portal windows. Never fails.
Json list_enterprise_portal_windows(const EnterprisePortal& portal);

// The three rows of the table that need the session: each takes a copy of
// the orchestrator's current session, and the window operations are the
// application's own.
Result<Json> run_list_enterprise_identities(CommandContext& context);
Result<Json> run_open_enterprise_portal(CommandContext& context, int64_t enterprise_id);
Result<Json> run_close_enterprise_portal(CommandContext& context, std::string enterprise_code);

// A window about to close, whatever its label, is forgotten by the portal;
// the close itself always goes ahead. Other run events are ignored.
void forget_closing_window(EnterprisePortal& portal, const RunEvent& event);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_PORTAL_COMMANDS_H_
