/*
 * Maps each account enumeration to and from its wire names through one table per enumeration, so
 * writing a name and reading one back use the same pairs; log names come from a separate switch
 * with capitalised spellings.
 */
#include "account/account_enums.h"

#include <utility>

namespace tovimera {
namespace {

constexpr std::pair<std::string_view, AccountKind> kAccountKinds[] = {
    {"personal", AccountKind::Personal},
    {"enterprise_admin", AccountKind::EnterpriseAdmin},
    {"enterprise_member", AccountKind::EnterpriseMember},
};

constexpr std::pair<std::string_view, RechargeStatus> kRechargeStatuses[] = {
    {"success", RechargeStatus::Success},
    {"pending", RechargeStatus::Pending},
    {"failed", RechargeStatus::Failed},
};

// Searches the table in order and returns the first matching name; a value missing from the table
// falls back to the first entry's name.
template <typename E, size_t N>
std::string_view wire_name(const std::pair<std::string_view, E> (&table)[N], E value) {
  for (const auto& [name, candidate] : table) {
    if (candidate == value) return name;
  }
  return table[0].first;
}

}  // namespace

std::string_view account_kind_wire_name(AccountKind kind) { return wire_name(kAccountKinds, kind); }

std::string_view recharge_status_wire_name(RechargeStatus status) {
  return wire_name(kRechargeStatuses, status);
}

std::string_view recharge_status_log_name(RechargeStatus status) {
  switch (status) {
    case RechargeStatus::Success: return "Success";
    case RechargeStatus::Pending: return "Pending";
    case RechargeStatus::Failed: return "Failed";
  }
  // Reached only for a value outside the three enumerators, and answers like the first case.
  return "Success";
}

// read_json_enum is handed the same table that wire_name searches, so each name written here is
// one this reader is given.
JsonReadStatus read_json(const JsonIn& in, AccountKind& out) {
  return read_json_enum(in, out, kAccountKinds);
}

JsonReadStatus read_json(const JsonIn& in, RechargeStatus& out) {
  return read_json_enum(in, out, kRechargeStatuses);
}

}  // namespace tovimera
