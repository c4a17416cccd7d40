// The two enumerations of the account service's replies, with their wire
// names. Both read from a string ("pending") or from an object holding the
// name as its single key with null ({"pending":null}).
#ifndef TOVIMERA_ACCOUNT_ACCOUNT_ENUMS_H_
#define TOVIMERA_ACCOUNT_ACCOUNT_ENUMS_H_

#include <string_view>

#include "common/strict_json_decode.h"

namespace tovimera {

enum class AccountKind { Personal, EnterpriseAdmin, EnterpriseMember };

enum class RechargeStatus { Success, Pending, Failed };

// "personal", "enterprise_admin", "enterprise_member".
std::string_view account_kind_wire_name(AccountKind kind);

// "success", "pending", "failed".
std::string_view recharge_status_wire_name(RechargeStatus status);

// "Success", "Pending", "Failed": how log lines name a status.
std::string_view recharge_status_log_name(RechargeStatus status);

JsonReadStatus read_json(const JsonIn& in, AccountKind& out);
JsonReadStatus read_json(const JsonIn& in, RechargeStatus& out);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ACCOUNT_ENUMS_H_
