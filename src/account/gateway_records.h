// The records the account service's reply bodies are read into. Reading is
// strict about types and required fields and lenient about keys it does not
// know: a body yields one complete record or fails as a whole with the
// reader's text (" at line L column C" included), which the calling
// operation places inside its own error text.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_RECORDS_H_
#define TOVIMERA_ACCOUNT_GATEWAY_RECORDS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/account_enums.h"
#include "account/identity_records.h"
#include "common/result.h"

namespace tovimera {

// The answer to register, login, password reset and change, plan, status,
// recharge and recharge status.
struct GatewayResponse {
  std::string user_id;
  std::optional<std::string> phone;
  AccountKind account_kind = AccountKind::Personal;
  std::optional<std::string> enterprise_id;
  std::string plan;
  int64_t quota_remaining = 0;
  std::string session_token;
  uint64_t session_expires_at = 0;
  uint8_t api_credential_level = 0;
  std::optional<std::string> order_id;
  std::optional<RechargeStatus> status;
  std::optional<int64_t> credited_quota;
  std::optional<int64_t> expected_quota;
  std::optional<double> paid_amount;
  std::optional<std::string> paid_currency;
  std::optional<std::string> payment_url;
  // A repeated key keeps its last value; the map keeps no order of its own.
  std::optional<std::map<std::string, std::string>> payment_params;
  uint64_t effective_at = 0;
  std::optional<EnterpriseContext> enterprise_context;
  // Absent gives an empty list; null fails.
  std::vector<AvailableIdentityRaw> available_identities;

  static Result<GatewayResponse> from_json(std::string_view body);
};

struct WrappedGatewayResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<GatewayResponse> data;

  static Result<WrappedGatewayResponse> from_json(std::string_view body);
};

struct GenericWrappedResponse {
  bool success = false;
  std::optional<std::string> message;

  static Result<GenericWrappedResponse> from_json(std::string_view body);
};

// An issued single-sign-on grant for the enterprise portal.
struct SsoIssueResponse {
  std::string sso_url;
  std::string sso_token;
  uint64_t expires_at_unix_ms = 0;
};

struct SsoIssueWrappedResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> error_code;
  std::optional<SsoIssueResponse> data;

  static Result<SsoIssueWrappedResponse> from_json(std::string_view body);
};

struct RedeemInvitationData {
  EnterpriseContext enterprise_context;
};

struct RedeemInvitationResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<std::string> error_code;
  std::optional<RedeemInvitationData> data;

  static Result<RedeemInvitationResponse> from_json(std::string_view body);
};

JsonReadStatus read_json(const JsonIn& in, GatewayResponse& out);
JsonReadStatus read_json(const JsonIn& in, WrappedGatewayResponse& out);
JsonReadStatus read_json(const JsonIn& in, GenericWrappedResponse& out);
JsonReadStatus read_json(const JsonIn& in, SsoIssueResponse& out);
JsonReadStatus read_json(const JsonIn& in, SsoIssueWrappedResponse& out);
JsonReadStatus read_json(const JsonIn& in, RedeemInvitationData& out);
JsonReadStatus read_json(const JsonIn& in, RedeemInvitationResponse& out);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_RECORDS_H_
