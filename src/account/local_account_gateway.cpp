/*
 * Answers every account operation locally. Methods that take typed input first run the shared
 * checks, then build the reply from the given session, the clock and the configured identity. New
 * sessions all come from session_for, which derives the user id from the trimmed phone, sets the
 * quota by plan and mints a token. The other methods copy the caller's session and change a few
 * fields. The class holds only the identity, so refresh_status and recharge_status can do no more
 * than echo what they are handed.
 */
#include "account/local_account_gateway.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "account/input_rules.h"
#include "account/operation_checks.h"
#include "common/env.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/unix_time.h"

namespace tovimera {
namespace {

constexpr std::string_view kDefaultEnterpriseId = "tov_enterprise_default";
// A session expires one hour after it is made.
constexpr uint64_t kSessionLifetimeSecs = 3600;
// An SSO grant expires five minutes after it is issued, counted in milliseconds to match the clock
// it is added to.
constexpr uint64_t kSsoLifetimeMs = 300000;
// The placeholder SSO token is this prefix and the enterprise id; the
// placeholder address carries only its first word.
constexpr std::string_view kSsoTokenPrefix = "demo-token-";
constexpr std::string_view kSsoUrlTokenPrefix = "demo-";

// Every redeemed invitation joins this one enterprise, whatever the code, with the role "member"
// and no department.
EnterpriseContext demo_enterprise_context() {
  EnterpriseContext context;
  context.enterprise = EnterpriseSummary{1, "TOVDEMO1", "本地开发企业"};
  context.role = "member";
  return context;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum;
  // The builtin returns true when the exact sum does not fit. Overflow needs both operands to have
  // the same sign, so b's sign picks the bound: max + 1 gives max, and min + (-1) gives min.
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

// session_for and set_plan validate the plan before calling this, so the 0 is never reached
// through them.
int64_t local_plan_quota(std::string_view plan) {
  if (plan == "free") return 5'000'000;
  if (plan == "plus") return 20'000'000;
  if (plan == "pro") return 100'000'000;
  if (plan == "max") return 500'000'000;
  return 0;
}

std::string local_session_token(std::string_view user_id, std::string_view plan, uint64_t now) {
  // When this variable is set, every session and every plan change carries the same token.
  if (std::optional<std::string> fixed = optional_env("TOVIMERA_SESSION_TOKEN")) return *fixed;
  const std::string seed = std::string(user_id) + std::string(plan) + std::to_string(now) +
                           std::to_string(::getpid());
  return "tov_session_" + sha256_hex(seed);
}

Result<AccountSession> LocalAccountGateway::session_for(std::string_view phone,
                                                        std::string_view plan) const {
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  AccountSession session;
  // The id hashes the trimmed phone, but session.phone keeps the raw text. " 13800000000" and
  // "13800000000" therefore share a user id yet store different phones.
  session.user_id = "tov_phone_" + sha256_hex(trim_white_space(phone)).substr(0, 16);
  session.phone = std::string(phone);
  session.account_kind = identity_.account_kind;
  if (identity_.account_kind != AccountKind::Personal) {
    // Non-personal kinds use the configured enterprise id, or kDefaultEnterpriseId when none is
    // configured.
    session.enterprise_id = identity_.enterprise_id.value_or(std::string(kDefaultEnterpriseId));
  }
  session.plan = std::string(plan);
  session.quota_remaining = local_plan_quota(plan);
  session.session_token = local_session_token(session.user_id, plan, *now);
  session.session_expires_at = *now + kSessionLifetimeSecs;
  // Only enterprise members get credential level 2; every other kind gets 1.
  session.api_credential_level = identity_.account_kind == AccountKind::EnterpriseMember ? 2 : 1;
  return session;
}

Status LocalAccountGateway::send_sms_code(std::string_view phone, std::string_view scene) const {
  return check_sms_inputs(phone, scene);
}

Result<AccountSession> LocalAccountGateway::register_account(std::string_view phone,
                                                             std::string_view password,
                                                             std::string_view sms_code,
                                                             std::string_view plan) const {
  if (Status valid = check_register_inputs(phone, password, sms_code); !valid) {
    return std::move(valid).take_error();
  }
  return session_for(phone, plan);
}

Result<AccountSession> LocalAccountGateway::login(std::string_view phone,
                                                  std::string_view password,
                                                  std::string_view plan) const {
  if (Status valid = check_login_inputs(phone, password); !valid) {
    return std::move(valid).take_error();
  }
  return session_for(phone, plan);
}

Result<AccountSession> LocalAccountGateway::reset_password(std::string_view phone,
                                                           std::string_view sms_code,
                                                           std::string_view new_password,
                                                           std::string_view plan) const {
  if (Status valid = check_reset_password_inputs(phone, sms_code, new_password); !valid) {
    return std::move(valid).take_error();
  }
  return session_for(phone, plan);
}

Result<AccountSession> LocalAccountGateway::change_password(const AccountSession& session,
                                                            std::string_view old_password,
                                                            std::string_view sms_code,
                                                            std::string_view new_password) const {
  if (Status valid = check_change_password_inputs(old_password, sms_code, new_password); !valid) {
    return std::move(valid).take_error();
  }
  return session;
}

Result<AccountSession> LocalAccountGateway::set_plan(const AccountSession& session,
                                                     std::string_view plan) const {
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  AccountSession next = session;
  next.plan = std::string(plan);
  // A smaller plan never takes quota away.
  next.quota_remaining = std::max(session.quota_remaining, local_plan_quota(plan));
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  // The plan is part of the token's seed, so changing plans mints a new token.
  next.session_token = local_session_token(next.user_id, plan, *now);
  return next;
}

Result<AccountSession> LocalAccountGateway::refresh_status(const AccountSession& session) const {
  return session;
}

Result<RechargeOutcome> LocalAccountGateway::recharge(const AccountSession& session,
                                                      double amount) const {
  // Written as a negation so that NaN, which fails every comparison, is rejected along with zero
  // and negative amounts.
  if (!(amount > 0)) return Error{"amount must be positive"};
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  const int64_t credited = round_saturating(amount);
  AccountSession next = session;
  // Past the 64-bit range the quota stays at its largest value rather than
  // wrapping around to a negative one.
  next.quota_remaining = saturating_add(session.quota_remaining, credited);
  RechargeReceipt receipt;
  receipt.order_id = make_local_order_id(session.user_id, amount, *now);
  receipt.status = RechargeStatus::Success;
  receipt.credited_quota = credited;
  receipt.effective_at = *now;
  receipt.quota_remaining = next.quota_remaining;
  // The credited and the expected quota are the same value, so a local receipt always shows the
  // full amount as credited.
  receipt.expected_quota = credited;
  receipt.paid_amount = amount;
  receipt.paid_currency = "CNY";
  return RechargeOutcome{std::move(next), std::move(receipt)};
}

Result<RechargeOutcome> LocalAccountGateway::recharge_status(const AccountSession& session,
                                                             std::string_view order_id) const {
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  RechargeReceipt receipt;
  receipt.order_id = std::string(trim_white_space(order_id));
  // With no stored orders, any id reads as pending: it is echoed back trimmed, with nothing
  // credited and the quota unchanged.
  receipt.status = RechargeStatus::Pending;
  receipt.credited_quota = 0;
  receipt.effective_at = *now;
  receipt.quota_remaining = session.quota_remaining;
  return RechargeOutcome{session, std::move(receipt)};
}

Result<RedeemOutcome> LocalAccountGateway::redeem_invitation(const AccountSession& session,
                                                             std::string_view code) const {
  if (Status valid = validate_invitation_code(code); !valid) return std::move(valid).take_error();
  AccountSession next = session;
  // The updated session and the outcome each carry their own copy of the demo context.
  next.enterprise_context = demo_enterprise_context();
  return RedeemOutcome{std::move(next), demo_enterprise_context()};
}

Result<SsoIssueResponse> LocalAccountGateway::issue_enterprise_sso(const AccountSession&,
                                                                   int64_t enterprise_id) const {
  Result<uint64_t> now_ms = checked_unix_time_millis();
  if (!now_ms) return std::move(now_ms).take_error();
  const std::string id = std::to_string(enterprise_id);
  SsoIssueResponse grant;
  // For enterprise 42, the address ends "?token=demo-42" and the token is "demo-token-42".
  grant.sso_url = "http://127.0.0.1:0/sso?token=" + std::string(kSsoUrlTokenPrefix) + id;
  grant.sso_token = std::string(kSsoTokenPrefix) + id;
  grant.expires_at_unix_ms = *now_ms + kSsoLifetimeMs;
  return grant;
}

}  // namespace tovimera
