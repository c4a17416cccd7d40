/*
 * Turns a GatewayRequest into the compact JSON body sent to the account service, and builds the
 * nonce that marks each request. Absent optional fields are written as null. The paid amount goes
 * through a decimal formatter so that a whole amount keeps its ".0".
 */
#include "account/gateway_request.h"

#include <unistd.h>

#include <cmath>

#include "common/decimal_text.h"
#include "common/json_record.h"
#include "common/json_writer.h"
#include "common/sha256.h"
#include "common/unix_time.h"

namespace tovimera {
namespace {

// The shortest decimal that reads back as the amount, a whole amount with
// ".0" (50.0, 1000000000000000.0, 1e-7); nlohmann alone would write 1e+15.
Json paid_amount_json(const std::optional<double>& amount) {
  // A NaN or infinite amount has no JSON number form, so it is sent as null, the same as an absent
  // one.
  if (!amount || !std::isfinite(*amount)) return nullptr;
  return kept_json_number(serde_float_text(*amount));
}

}  // namespace

std::string GatewayRequest::to_wire_json() const {
  Json body = Json::object();
  body["user_id"] = user_id;
  body["phone"] = json_optional(phone);
  body["password"] = json_optional(password);
  body["sms_code"] = json_optional(sms_code);
  body["new_password"] = json_optional(new_password);
  body["scene"] = json_optional(scene);
  body["account_kind"] = account_kind_wire_name(account_kind);
  body["enterprise_id"] = json_optional(enterprise_id);
  body["plan"] = plan;
  body["amount"] = json_optional(amount);
  body["paid_amount"] = paid_amount_json(paid_amount);
  body["paid_currency"] = json_optional(paid_currency);
  body["client_nonce"] = client_nonce;
  body["timestamp"] = timestamp;
  return json_wire_text(body);
}

std::string make_client_nonce(std::string_view purpose) {
  const Result<uint64_t> now = unix_time_secs();
  // The parts are joined with no separator. If the clock read fails, the seconds count as 0, so
  // two such nonces for one purpose in the same process come out equal.
  const std::string seed =
      std::string(purpose) + std::to_string(now.ok() ? *now : 0) + std::to_string(::getpid());
  return "tov_" + std::string(purpose) + "_" + sha256_hex(seed).substr(0, 16);
}

}  // namespace tovimera
