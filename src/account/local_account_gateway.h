// The development backend: answers every account operation on the PC itself,
// with no network. It checks inputs with the same rules as the remote
// backend and makes up what the service would have answered: sessions keyed
// by the phone number, quota by plan, paid recharges, a demo enterprise and a
// placeholder single sign-on. It remembers nothing between calls.
#ifndef TOVIMERA_ACCOUNT_LOCAL_ACCOUNT_GATEWAY_H_
#define TOVIMERA_ACCOUNT_LOCAL_ACCOUNT_GATEWAY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "account/account_gateway.h"
#include "account/client_identity.h"

namespace tovimera {

class LocalAccountGateway final : public AccountGateway {
 public:
  explicit LocalAccountGateway(ClientIdentity identity) : identity_(std::move(identity)) {}

  const ClientIdentity& identity() const { return identity_; }

  Status send_sms_code(std::string_view phone, std::string_view scene) const override;
  Result<AccountSession> register_account(std::string_view phone, std::string_view password,
                                          std::string_view sms_code,
                                          std::string_view plan) const override;
  Result<AccountSession> login(std::string_view phone, std::string_view password,
                               std::string_view plan) const override;
  Result<AccountSession> reset_password(std::string_view phone, std::string_view sms_code,
                                        std::string_view new_password,
                                        std::string_view plan) const override;
  Result<AccountSession> change_password(const AccountSession& session,
                                         std::string_view old_password,
                                         std::string_view sms_code,
                                         std::string_view new_password) const override;
  Result<AccountSession> set_plan(const AccountSession& session,
                                  std::string_view plan) const override;
  Result<AccountSession> refresh_status(const AccountSession& session) const override;
  Result<RechargeOutcome> recharge(const AccountSession& session, double amount) const override;
  Result<RechargeOutcome> recharge_status(const AccountSession& session,
                                          std::string_view order_id) const override;
  Result<RedeemOutcome> redeem_invitation(const AccountSession& session,
                                          std::string_view code) const override;
  Result<SsoIssueResponse> issue_enterprise_sso(const AccountSession& session,
                                                int64_t enterprise_id) const override;

 private:
  // A fresh session for `phone` on `plan`.
  Result<AccountSession> session_for(std::string_view phone, std::string_view plan) const;

  ClientIdentity identity_;
};

// The quota a plan starts with; 0 for a name that is no plan.
int64_t local_plan_quota(std::string_view plan);

// TOVIMERA_SESSION_TOKEN when given, else "tov_session_" + SHA-256(user id,
// plan, `now`, process id) in hexadecimal.
std::string local_session_token(std::string_view user_id, std::string_view plan, uint64_t now);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_LOCAL_ACCOUNT_GATEWAY_H_
