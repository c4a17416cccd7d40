// The outcome of a recharge or of a recharge-status query, as shown to the
// page.
#ifndef TOVIMERA_ACCOUNT_RECHARGE_RECEIPT_H_
#define TOVIMERA_ACCOUNT_RECHARGE_RECEIPT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/account_enums.h"
#include "account/gateway_records.h"
#include "common/json_record.h"

namespace tovimera {

struct RechargeReceipt {
  std::string order_id;
  RechargeStatus status = RechargeStatus::Success;
  int64_t credited_quota = 0;
  uint64_t effective_at = 0;
  int64_t quota_remaining = 0;
  std::optional<int64_t> expected_quota;
  std::optional<double> paid_amount;
  std::optional<std::string> paid_currency;
  std::optional<std::string> payment_url;
  // (name, value) pairs in ascending byte order of the names.
  std::optional<std::vector<std::pair<std::string, std::string>>> payment_params;

  // A missing status is success; a missing credited quota is 0 for a pending
  // or failed order, else `amount` rounded half away from zero (NaN gives 0,
  // out-of-range values saturate); a missing order id is made locally.
  static RechargeReceipt from_gateway_response(std::string_view user_id, double amount,
                                               int64_t quota_remaining, GatewayResponse response);
  Json to_json() const;
};

// "tov_order_" + the first 16 hexadecimal digits of SHA-256(user id, amount
// in plain decimal notation, time in decimal digits).
std::string make_local_order_id(std::string_view user_id, double amount, uint64_t time_secs);

// `amount` rounded half away from zero into i64, saturating; NaN gives 0.
int64_t round_saturating(double amount);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_RECHARGE_RECEIPT_H_
