/*
 * Builds the receipt shown to the page from a gateway reply, filling in what the reply leaves out,
 * and writes it as JSON. The receipt's fields are copied or moved from the reply; the caller
 * supplies the user id, the amount and the remaining quota. When the reply has no order id, one is
 * made locally by hashing the user id, amount and reply time, so the same three inputs always give
 * the same id.
 */
#include "account/recharge_receipt.h"

#include <cmath>
#include <limits>

#include "common/decimal_text.h"
#include "common/sha256.h"

namespace tovimera {

int64_t round_saturating(double amount) {
  if (std::isnan(amount)) return 0;
  const double rounded = std::round(amount);
  // 2^63 is exactly representable as a double while INT64_MAX is not, so comparing against it
  // keeps the cast in range: 1e19 saturates to INT64_MAX, and -2^63 itself casts exactly.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  if (rounded < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

std::string make_local_order_id(std::string_view user_id, double amount, uint64_t time_secs) {
  const std::string input =
      std::string(user_id) + plain_decimal_text(amount) + std::to_string(time_secs);
  return "tov_order_" + sha256_hex(input).substr(0, 16);
}

RechargeReceipt RechargeReceipt::from_gateway_response(std::string_view user_id, double amount,
                                                       int64_t quota_remaining,
                                                       GatewayResponse response) {
  RechargeReceipt receipt;
  receipt.status = response.status.value_or(RechargeStatus::Success);
  // A credited quota sent by the gateway wins even for a pending or failed order; otherwise only
  // success credits, so amount 9.5 with no status and no quota gives 10.
  if (response.credited_quota) {
    receipt.credited_quota = *response.credited_quota;
  } else if (receipt.status == RechargeStatus::Success) {
    receipt.credited_quota = round_saturating(amount);
  }
  receipt.order_id = response.order_id
                         ? std::move(*response.order_id)
                         : make_local_order_id(user_id, amount, response.effective_at);
  receipt.effective_at = response.effective_at;
  receipt.quota_remaining = quota_remaining;
  receipt.expected_quota = response.expected_quota;
  receipt.paid_amount = response.paid_amount;
  receipt.paid_currency = std::move(response.paid_currency);
  receipt.payment_url = std::move(response.payment_url);
  if (response.payment_params) {
    // std::map already orders its names by bytes.
    receipt.payment_params.emplace(response.payment_params->begin(),
                                   response.payment_params->end());
  }
  return receipt;
}

Json RechargeReceipt::to_json() const {
  Json out = Json::object();
  out["order_id"] = order_id;
  out["status"] = recharge_status_wire_name(status);
  out["credited_quota"] = credited_quota;
  out["effective_at"] = effective_at;
  out["quota_remaining"] = quota_remaining;
  out["expected_quota"] = json_optional(expected_quota);
  out["paid_amount"] = json_number(paid_amount);
  out["paid_currency"] = json_optional(paid_currency);
  out["payment_url"] = json_optional(payment_url);
  if (payment_params) {
    Json pairs = Json::array();
    // Each pair becomes a two-element array [name, value], kept in the stored byte order of the
    // names.
    for (const auto& [name, value] : *payment_params) pairs.push_back(Json::array({name, value}));
    out["payment_params"] = std::move(pairs);
  } else {
    out["payment_params"] = nullptr;
  }
  return out;
}

}  // namespace tovimera
