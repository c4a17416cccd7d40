// The request body most account operations send, and the nonce that marks
// each request.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_REQUEST_H_
#define TOVIMERA_ACCOUNT_GATEWAY_REQUEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_enums.h"

namespace tovimera {

struct GatewayRequest {
  std::string user_id;
  std::optional<std::string> phone;
  std::optional<std::string> password;
  std::optional<std::string> sms_code;
  std::optional<std::string> new_password;
  std::optional<std::string> scene;
  AccountKind account_kind = AccountKind::Personal;
  std::optional<std::string> enterprise_id;
  std::string plan;
  std::optional<int64_t> amount;
  std::optional<double> paid_amount;
  std::optional<std::string> paid_currency;
  std::string client_nonce;
  uint64_t timestamp = 0;

  // Compact JSON, keys in declaration order, absent values null; a whole
  // paid amount keeps ".0", a non-finite one is null.
  std::string to_wire_json() const;
};

// "tov_" + purpose + "_" + the first 16 hexadecimal digits of SHA-256(purpose,
// Unix seconds, process id). It tells requests apart; it carries no secret.
std::string make_client_nonce(std::string_view purpose);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_REQUEST_H_
