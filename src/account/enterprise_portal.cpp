/*
 * Opens, closes and tracks enterprise portal windows. open_portal finds the session's
 * administrator identity for an enterprise, then either focuses a window the shell already has or
 * asks the gateway for a sign-on ticket, has the host create a window, and records it. Everything
 * is keyed by a label derived from the enterprise code, so close_portal, identity_views and
 * forget_window all meet open_portal's records through that label. The window map and the event
 * log each have their own mutex, and token text reaches results and logs only as a short prefix or
 * masked out of the address.
 */
#include "account/enterprise_portal.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "common/ascii_case.h"
#include "common/unix_time.h"
#include "shell_core/portal_address.h"

namespace tovimera {
namespace {

// The suffix holds only ASCII bytes, so this limit counts bytes and characters alike.
constexpr size_t kLabelSuffixLimit = 32;
constexpr size_t kTokenPrefixCharacters = 8;
// Replacing a shorter token would scatter "***" over unrelated parts of the
// address while hiding nothing.
constexpr size_t kRedactedTokenMinBytes = 4;
constexpr char kMasked[] = "***";
constexpr char kTitlePrefix[] = "企业管理 — ";

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first `count` characters of `text` (all of it when shorter), and
// whether anything was left out.
std::pair<std::string, bool> leading_characters(std::string_view text, size_t count) {
  // Only lead bytes are counted, so a character's continuation bytes stay with it. For example,
  // "abcdefghij" with 8 gives "abcdefgh" and true, while "abc" gives "abc" and false.
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_utf8_continuation(text[i])) continue;
    if (seen == count) return {std::string(text.substr(0, i)), true};
    ++seen;
  }
  return {std::string(text), false};
}

std::string redacted_address(const std::string& address, std::string_view token) {
  if (token.size() < kRedactedTokenMinBytes) return address;
  std::string out;
  size_t from = 0;
  // Each match is copied up to and replaced by "***", and the search resumes after it. For
  // example, token "abcd" in "x?t=abcd&u=abcd" gives "x?t=***&u=***".
  for (size_t at = address.find(token); at != std::string::npos; at = address.find(token, from)) {
    out.append(address, from, at - from).append(kMasked);
    from = at + token.size();
  }
  // Appends the tail after the last match, or the whole address when the token was never found.
  return out.append(address, from);
}

// The first administrator identity with this enterprise id is returned; member identities are
// skipped.
const AvailableIdentityRaw::EnterpriseAdmin* find_admin_identity(const AccountSession& session,
                                                                  int64_t enterprise_id) {
  for (const AvailableIdentityRaw& identity : session.available_identities) {
    const auto* admin = identity.enterprise_admin();
    if (admin != nullptr && admin->enterprise_id == enterprise_id) return admin;
  }
  return nullptr;
}

std::string portal_event(std::string_view what, int64_t enterprise_id, std::string_view code,
                         std::string_view prefix) {
  return "[enterprise_portal] " + std::string(what) + " eid=" + std::to_string(enterprise_id) +
         " code=" + std::string(code) + " prefix=" + std::string(prefix);
}

}  // namespace

std::string portal_window_label(std::string_view enterprise_code) {
  std::string mapped;
  // For example, "Acme Co.1" maps to "acme-co-1": letters are lowered, and the space and the dot
  // each become "-".
  for (size_t i = 0; i < enterprise_code.size(); ++i) {
    const char c = enterprise_code[i];
    if (c >= 'A' && c <= 'Z') {
      mapped += ascii_lower(c);
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      mapped += c;
    } else if (!is_utf8_continuation(c)) {
      mapped += '-';  // one "-" per character, however many bytes it has
    }
  }
  // Also covers an empty code, where find_first_not_of finds nothing, so "" and "@@" both give
  // "default".
  if (mapped.find_first_not_of('-') == std::string::npos) return "default";
  // Two codes that agree in their first 32 mapped characters get the same label, and so share one
  // window and one record.
  mapped.resize(std::min(mapped.size(), kLabelSuffixLimit));
  return mapped;
}

std::string enterprise_window_label(std::string_view enterprise_code) {
  return "enterprise-" + portal_window_label(enterprise_code);
}

Result<OpenPortalResult> EnterprisePortal::open_portal(PortalWindowHost& host,
                                                       const AccountGateway& gateway,
                                                       const AccountSession& session,
                                                       int64_t enterprise_id) {
  // Only an administrator identity held by the session may open a portal, and the label comes from
  // that identity's code.
  const auto* identity = find_admin_identity(session, enterprise_id);
  if (identity == nullptr) return Error{"not_an_enterprise_admin"};
  const std::string label = enterprise_window_label(identity->enterprise_code);

  OpenPortalResult result;
  result.enterprise_id = enterprise_id;
  result.enterprise_code = identity->enterprise_code;
  result.window_label = label;

  // The shell, not the record, decides: a window may outlive its record or
  // the other way round.
  if (host.window_exists(label)) {
    // Reopening issues no new ticket. The prefix comes from the record when there is one;
    // otherwise the result carries no prefix and the log line shows an empty one.
    std::string logged_prefix;
    {
      // The lock covers only the lookup and is released before focus_window and log_event, as the
      // class's locking rule requires.
      std::lock_guard lock(windows_mutex_);
      if (auto found = windows_.find(label); found != windows_.end()) {
        result.sso_token_prefix = found->second.sso_token_prefix;
        logged_prefix = found->second.logged_token_prefix;
      }
    }
    host.focus_window(label);
    log_event(portal_event("reopen", enterprise_id, identity->enterprise_code, logged_prefix));
    return result;
  }

  Result<SsoIssueResponse> ticket = gateway.issue_enterprise_sso(session, enterprise_id);
  // A failed ticket request returns before any window or record exists.
  if (!ticket) return std::move(ticket).take_error();
  // The prefix is cut by characters, and prefix_is_partial tells whether the token was longer than
  // eight characters.
  auto [prefix, prefix_is_partial] = leading_characters(ticket->sso_token, kTokenPrefixCharacters);
  result.sso_token_prefix = prefix;
  // The result shows the ticket address with each occurrence of the token masked; the unmasked
  // address goes only to create_window.
  result.sso_url_redacted = redacted_address(ticket->sso_url, ticket->sso_token);
  result.expires_at_unix_ms = ticket->expires_at_unix_ms;

  // An error from here on is returned without adding a record for this label.
  Result<std::filesystem::path> data_dir = host.webview_data_dir(label);
  if (!data_dir) return std::move(data_dir).take_error();
  const std::string title = kTitlePrefix + identity->enterprise_display_name;
  // The web view requests this address itself; one that is not on the web
  // or holds a blank or control byte is refused here for every window host,
  // with the text a host gives for an address it cannot load.
  if (!is_portal_address(ticket->sso_url)) return Error{kWebviewCreateFailed};
  if (Status created = host.create_window(label, ticket->sso_url, title, *data_dir); !created) {
    return std::move(created).take_error();
  }

  // The record is added only after the window was created. A token of eight characters or fewer is
  // logged as "***", because its prefix would be the whole token.
  PortalWindowEntry entry{.enterprise_id = enterprise_id,
                          .enterprise_code = identity->enterprise_code,
                          .window_label = label,
                          .sso_token_prefix = std::move(prefix),
                          .logged_token_prefix = prefix_is_partial ? result.sso_token_prefix : kMasked,
                          .opened_at_unix_ms = unix_time_millis()};
  // Copied before the entry is moved into the map, so the log line is built after the lock is
  // released without reading the map.
  const std::string logged_prefix = entry.logged_token_prefix;
  {
    std::lock_guard lock(windows_mutex_);
    // Replaces any record still stored under this label, since the shell reported no window for
    // it.
    windows_.insert_or_assign(label, std::move(entry));
  }
  log_event(portal_event("opened", enterprise_id, identity->enterprise_code, logged_prefix));
  return result;
}

Status EnterprisePortal::close_portal(PortalWindowHost& host, std::string_view enterprise_code) {
  const std::string label = enterprise_window_label(enterprise_code);
  // Checked first so a missing window gives the portal's own error text; the record stays until
  // forget_window is called.
  if (!host.window_exists(label)) return Error{kWindowNotFound};
  return host.close_window(label);
}

std::vector<EnterprisePortalWindow> EnterprisePortal::list_windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<EnterprisePortalWindow> windows;
  windows.reserve(windows_.size());
  // The map is ordered by label, so windows are listed in label order.
  for (const auto& [label, entry] : windows_) {
    windows.push_back({.enterprise_id = entry.enterprise_id,
                       .enterprise_code = entry.enterprise_code,
                       .window_label = entry.window_label,
                       .opened_at_unix_ms = entry.opened_at_unix_ms});
  }
  return windows;
}

std::vector<EnterpriseIdentityView> EnterprisePortal::identity_views(
    const AccountSession& session) const {
  // The labels are copied under the lock, which is released before the session's identities are
  // walked.
  std::set<std::string> open_labels;
  {
    std::lock_guard lock(windows_mutex_);
    for (const auto& [label, entry] : windows_) open_labels.insert(label);
  }
  std::vector<EnterpriseIdentityView> views;
  for (const AvailableIdentityRaw& identity : session.available_identities) {
    const auto* admin = identity.enterprise_admin();
    if (admin == nullptr) continue;
    // An identity counts as open when its derived label has a record, whatever the shell currently
    // shows.
    const bool open = open_labels.contains(enterprise_window_label(admin->enterprise_code));
    views.push_back(EnterpriseIdentityView::from_identity(*admin, open));
  }
  // The stable sort keeps session order among identities with the same enterprise id.
  std::ranges::stable_sort(views, {}, &EnterpriseIdentityView::enterprise_id);
  return views;
}

void EnterprisePortal::forget_window(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  windows_.erase(label);
}

void EnterprisePortal::log_event(std::string line) {
  // The write to standard error happens before the log lock is taken, so the lock guards only the
  // list.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  // The log has its own mutex, so logging never waits on the window map.
  std::lock_guard lock(log_mutex_);
  log_.push_back(std::move(line));
}

}  // namespace tovimera
