// The account service reached over HTTP/1.1: each operation checks its
// inputs, sends one JSON request (once more to the failover base after a
// transport failure) and reads the reply into its answer.
#ifndef TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_H_
#define TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_H_

#include <optional>
#include <string>
#include <string_view>

#include "account/account_gateway.h"
#include "account/client_identity.h"
#include "account/gateway_failover.h"
#include "account/gateway_request.h"

namespace tovimera {

class RemoteAccountGateway final : public AccountGateway {
 public:
  // The service at `base_url`, with the failover base that the environment
  // and the built-in addresses give, and the loaded client identity.
  explicit RemoteAccountGateway(std::string base_url);
  // Everything given, for tests.
  RemoteAccountGateway(GatewayTransport transport, ClientIdentity identity);

  const GatewayTransport& transport() const { return transport_; }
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
  // Register, login and password reset: the identity's request for `endpoint`.
  Result<AccountSession> authenticate(std::string_view endpoint, std::string_view phone,
                                      std::optional<std::string> password,
                                      std::optional<std::string> sms_code,
                                      std::optional<std::string> new_password,
                                      std::string_view plan) const;
  Result<GatewayResponse> post_gateway_request(std::string_view endpoint,
                                               const GatewayRequest& request) const;

  GatewayTransport transport_;
  ClientIdentity identity_;
};

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_REMOTE_ACCOUNT_GATEWAY_H_
