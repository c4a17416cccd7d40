// The signed-in account as the account service last described it. Kept in
// memory only: the session token is never written to disk or to the page.
#ifndef TOVIMERA_ACCOUNT_ACCOUNT_SESSION_H_
#define TOVIMERA_ACCOUNT_ACCOUNT_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_enums.h"
#include "account/gateway_records.h"
#include "account/identity_records.h"

namespace tovimera {

struct AccountSession {
  std::string user_id;
  std::optional<std::string> phone;
  AccountKind account_kind = AccountKind::Personal;
  std::optional<std::string> enterprise_id;
  std::string plan;
  int64_t quota_remaining = 0;
  // The bearer token for the service and the key of managed tool profiles;
  // may be empty.
  std::string session_token;
  uint64_t session_expires_at = 0;
  uint8_t api_credential_level = 0;
  std::optional<EnterpriseContext> enterprise_context;
  std::vector<AvailableIdentityRaw> available_identities;

  // Takes the account fields of `response`; an empty plan in the response
  // gives `requested_plan`. The recharge fields are not kept.
  static AccountSession from_gateway_response(GatewayResponse response,
                                              std::string_view requested_plan);
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ACCOUNT_SESSION_H_
