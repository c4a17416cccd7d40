// Everything the system asks of the maker's account service goes through
// this interface. Two backends serve it: the remote one talks to the service
// over HTTP; the local development backend answers on the PC itself. The
// gateway keeps no session: operations that act for the signed-in user read
// the session they are given and answer with a new one for the caller to keep.
#ifndef TOVIMERA_ACCOUNT_ACCOUNT_GATEWAY_H_
#define TOVIMERA_ACCOUNT_ACCOUNT_GATEWAY_H_

#include <cstdint>
#include <memory>
#include <string_view>

#include "account/account_session.h"
#include "account/gateway_records.h"
#include "account/identity_records.h"
#include "account/recharge_receipt.h"
#include "common/result.h"

namespace tovimera {

struct RechargeOutcome {
  AccountSession session;
  RechargeReceipt receipt;
};

struct RedeemOutcome {
  AccountSession session;
  EnterpriseContext enterprise_context;
};

// Every operation takes its texts exactly as the caller passes them and
// gives its result or one error text. Implementations hold no mutable state,
// so operations may run on several threads at once.
class AccountGateway {
 public:
  virtual ~AccountGateway() = default;

  virtual Status send_sms_code(std::string_view phone, std::string_view scene) const = 0;
  // The service's "register" operation (`register` is a C++ keyword).
  virtual Result<AccountSession> register_account(std::string_view phone,
                                                  std::string_view password,
                                                  std::string_view sms_code,
                                                  std::string_view plan) const = 0;
  virtual Result<AccountSession> login(std::string_view phone, std::string_view password,
                                       std::string_view plan) const = 0;
  virtual Result<AccountSession> reset_password(std::string_view phone, std::string_view sms_code,
                                                std::string_view new_password,
                                                std::string_view plan) const = 0;
  virtual Result<AccountSession> change_password(const AccountSession& session,
                                                 std::string_view old_password,
                                                 std::string_view sms_code,
                                                 std::string_view new_password) const = 0;
  virtual Result<AccountSession> set_plan(const AccountSession& session,
                                          std::string_view plan) const = 0;
  virtual Result<AccountSession> refresh_status(const AccountSession& session) const = 0;
  // `amount` in the currency "CNY".
  virtual Result<RechargeOutcome> recharge(const AccountSession& session, double amount) const = 0;
  virtual Result<RechargeOutcome> recharge_status(const AccountSession& session,
                                                  std::string_view order_id) const = 0;
  virtual Result<RedeemOutcome> redeem_invitation(const AccountSession& session,
                                                  std::string_view code) const = 0;
  virtual Result<SsoIssueResponse> issue_enterprise_sso(const AccountSession& session,
                                                        int64_t enterprise_id) const = 0;
};

// The process's gateway, decided once from TOVIMERA_ACCOUNT_GATEWAY_URL:
// "local" in any letter case gives the development backend, another value
// the remote backend with that base, no value the remote backend with the
// built-in base. Cannot fail.
std::shared_ptr<const AccountGateway> create_account_gateway();

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_ACCOUNT_GATEWAY_H_
