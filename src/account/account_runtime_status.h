// The account part of the page's status record, derived from the session.
// It tells whether a session token exists but never carries the token.
#ifndef TOVIMERA_ACCOUNT_ACCOUNT_RUNTIME_STATUS_H_
#define TOVIMERA_ACCOUNT_ACCOUNT_RUNTIME_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_enums.h"
#include "account/account_session.h"
#include "account/identity_records.h"
#include "common/json_record.h"

namespace tovimera {

struct AccountRuntimeStatus {
  std::string user_id;
  std::optional<std::string> phone_masked;
  AccountKind account_kind = AccountKind::Personal;
  std::optional<std::string> enterprise_id;
  uint8_t api_credential_level = 0;
  bool session_token_present = false;
  uint64_t session_expires_at = 0;
  std::optional<EnterpriseContext> enterprise_context;
  std::vector<AvailableIdentityRaw> available_identities;

  static AccountRuntimeStatus from_session(const AccountSession& session);
  Json to_json() const;
};

// The session's phone as the status shows it: trimmed, an 11-byte number
// whose first 3 and last 4 bytes are whole characters becomes
// "139****1111"; any other phone "***".
std::string mask_session_phone(std::string_view phone);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ACCOUNT_RUNTIME_STATUS_H_
