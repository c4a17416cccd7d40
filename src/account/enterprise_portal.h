// The enterprise portal: an administrator manages an enterprise in its web
// portal, opened in a window of its own and signed in by single sign-on. The
// portal records the open portal windows by window label and keeps a log of
// portal events; the window shell tells it when a window is about to close.
#ifndef TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_H_
#define TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_gateway.h"
#include "account/account_session.h"
#include "account/enterprise_portal_records.h"
#include "account/portal_window_host.h"
#include "common/result.h"

namespace tovimera {

struct PortalWindowEntry {
  int64_t enterprise_id = 0;
  std::string enterprise_code;
  std::string window_label;  // equal to its key in the map
  std::string sso_token_prefix;
  // What log lines may show of the token: the prefix only when it is a
  // part of a longer token, else "***".
  std::string logged_token_prefix;
  uint64_t opened_at_unix_ms = 0;
};

// The label suffix of an enterprise code: ASCII letters lowered, ASCII
// digits and "_" kept, every other character "-"; "default" when that is
// empty or nothing but "-"; cut at 32 characters.
std::string portal_window_label(std::string_view enterprise_code);

// "enterprise-" followed by the suffix of the code.
std::string enterprise_window_label(std::string_view enterprise_code);

// Every operation runs on the UI thread. The two locks are never held
// together, nor during a window-shell call or an account-service request; a
// fault of an earlier holder leaves neither of them blocked.
class EnterprisePortal {
 public:
  EnterprisePortal() = default;
  EnterprisePortal(const EnterprisePortal&) = delete;
  EnterprisePortal& operator=(const EnterprisePortal&) = delete;

  // Brings forward the enterprise's window when the shell has one; otherwise
  // asks for a single-sign-on ticket and opens a window on its address.
  // Errors: "not_an_enterprise_admin", the ticket request's own text,
  // "webview_create_failed" for a ticket address that is not a portal
  // address (is_portal_address), or the window host's text.
  [[nodiscard]] Result<OpenPortalResult> open_portal(PortalWindowHost& host,
                                                     const AccountGateway& gateway,
                                                     const AccountSession& session,
                                                     int64_t enterprise_id);

  // Asks the window of the code's label to close; "window_not_found" when
  // there is none. The record stays until the close is reported.
  [[nodiscard]] Status close_portal(PortalWindowHost& host, std::string_view enterprise_code);

  // The recorded windows, in the map's order.
  std::vector<EnterprisePortalWindow> list_windows() const;

  // The session's administrator identities, sorted stably by enterprise id.
  std::vector<EnterpriseIdentityView> identity_views(const AccountSession& session) const;

  // Drops the record under the label; an unknown label changes nothing.
  void forget_window(const std::string& label);

  // Writes the line to standard error and keeps it in the log list.
  void log_event(std::string line);

 private:
  mutable std::mutex windows_mutex_;
  std::map<std::string, PortalWindowEntry> windows_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_H_
