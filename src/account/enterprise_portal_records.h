// The enterprise portal's answers to the page: an opened (or re-focused)
// portal window, the enterprise identities the user may administer, and the
// portal windows that are recorded as open. No single-sign-on token appears
// here beyond its first 8 characters.
#ifndef TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_RECORDS_H_
#define TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "account/identity_records.h"
#include "common/json_record.h"

namespace tovimera {

struct OpenPortalResult {
  int64_t enterprise_id = 0;
  std::string enterprise_code;
  std::string window_label;
  // Empty when an existing window has no record.
  std::string sso_token_prefix;
  // Empty, and the expiry 0, when an existing window was brought forward.
  std::string sso_url_redacted;
  uint64_t expires_at_unix_ms = 0;

  Json to_json() const;
};

struct EnterpriseIdentityView {
  int64_t enterprise_id = 0;
  std::string enterprise_code;
  std::string enterprise_display_name;
  std::string role;
  std::optional<std::string> brand_logo_url;
  std::optional<std::string> brand_color;
  bool window_open = false;

  // The identity's login title is not part of the view.
  static EnterpriseIdentityView from_identity(const AvailableIdentityRaw::EnterpriseAdmin& identity,
                                              bool window_open);
  Json to_json() const;
};

struct EnterprisePortalWindow {
  int64_t enterprise_id = 0;
  std::string enterprise_code;
  std::string window_label;
  uint64_t opened_at_unix_ms = 0;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ENTERPRISE_PORTAL_RECORDS_H_
