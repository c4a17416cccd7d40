// The account commands of the page. Every body follows the same holds of the
// state lock: a first one to copy the session or the active plan, none while
// the account service is asked, a second one to store the answer and write
// the log line. What goes into a line is chosen here, field by field: the
// phone only masked, and never a password, code or token.
#include <utility>

#include "account/plans.h"
#include "common/text.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/orchestrator_log.h"
#include "orchestrator/phone_mask.h"

namespace tovimera {
namespace {

// First hold of a body that needs a signed-in account: a copy of its session.
Result<AccountSession> signed_in_session(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  if (!(*state)->session) return Error{std::string(kPleaseLoginFirst)};
  return *(*state)->session;
}

// First hold of a sign-in body: the plan it asks the service for.
Result<std::string> active_plan(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return (*state)->status.active_profile;
}

// Second hold: stores the answer (and the receipt that came with it), then
// appends `line`, and copies the status. When the line cannot be written
// the answer stays stored and the log error is the reply.
Result<RuntimeStatus> store_answer(const Orchestrator& orchestrator, AccountSession answer,
                                   std::optional<RechargeReceipt> receipt, std::string_view line) {
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  OrchestratorState& state = **locked;
  state.apply_account_session(std::move(answer));
  if (receipt) state.status.last_recharge = std::move(receipt);
  Status logged = append_orchestrator_log(state.log_path, line);
  if (!logged) return std::move(logged).take_error();
  return state.status;
}

// The rest of a body that signs in: the answer stored and logged, then the
// profile maintenance for `reason`, whose result is the reply.
Result<RuntimeStatus> store_and_maintain(const Orchestrator& orchestrator,
                                         Result<AccountSession> answer, std::string_view line,
                                         std::string_view reason) {
  if (!answer) return std::move(answer).take_error();
  Result<RuntimeStatus> stored =
      store_answer(orchestrator, std::move(answer).value(), std::nullopt, line);
  if (!stored) return stored;
  return orchestrator.auto_maintain_profiles(reason);
}

// The recharge bodies: session and receipt stored, the receipt named in the
// line after `what`, then the maintenance.
Result<RuntimeStatus> store_recharge(const Orchestrator& orchestrator,
                                     Result<RechargeOutcome> outcome, std::string_view what,
                                     std::string_view reason) {
  if (!outcome) return std::move(outcome).take_error();
  const RechargeReceipt& receipt = outcome->receipt;
  const std::string line = "recharge " + receipt.order_id + std::string(what) + "status=" +
                           std::string(recharge_status_log_name(receipt.status)) +
                           " credited_quota=" + std::to_string(receipt.credited_quota);
  Result<RuntimeStatus> stored = store_answer(orchestrator, std::move(outcome->session),
                                              std::move(outcome->receipt), line);
  if (!stored) return stored;
  return orchestrator.auto_maintain_profiles(reason);
}

// The body's final hold when it ends without the maintenance: `line`
// appended and the status copied.
Result<RuntimeStatus> log_and_copy_status(const Orchestrator& orchestrator,
                                          std::string_view line) {
  Result<Orchestrator::StateAccess> locked = orchestrator.lock_state();
  if (!locked) return std::move(locked).take_error();
  Status logged = append_orchestrator_log((*locked)->log_path, line);
  if (!logged) return std::move(logged).take_error();
  return (*locked)->status;
}

}  // namespace

Result<RuntimeStatus> Orchestrator::send_sms_code(std::string_view phone,
                                                  std::string_view scene) const {
  // Nothing to copy first: the request goes out before the only hold.
  Status sent = gateway_->send_sms_code(phone, scene);
  if (!sent) return std::move(sent).take_error();
  return log_and_copy_status(
      *this, "sms code requested scene=" + std::string(scene) + " phone=" + mask_phone(phone));
}

Result<RuntimeStatus> Orchestrator::register_account(std::string_view phone,
                                                     std::string_view password,
                                                     std::string_view sms_code) const {
  Result<std::string> plan = active_plan(*this);
  if (!plan) return std::move(plan).take_error();
  return store_and_maintain(*this, gateway_->register_account(phone, password, sms_code, *plan),
                            "registered tovimera gateway account phone=" + mask_phone(phone),
                            "register");
}

Result<RuntimeStatus> Orchestrator::login(std::string_view phone,
                                          std::string_view password) const {
  Result<std::string> plan = active_plan(*this);
  if (!plan) return std::move(plan).take_error();
  return store_and_maintain(*this, gateway_->login(phone, password, *plan),
                            "logged in tovimera gateway account phone=" + mask_phone(phone),
                            "login");
}

Result<RuntimeStatus> Orchestrator::reset_password(std::string_view phone,
                                                   std::string_view sms_code,
                                                   std::string_view new_password) const {
  Result<std::string> plan = active_plan(*this);
  if (!plan) return std::move(plan).take_error();
  // The service signs the user in with a full session, as a login does.
  return store_and_maintain(*this, gateway_->reset_password(phone, sms_code, new_password, *plan),
                            "reset tovimera password phone=" + mask_phone(phone),
                            "reset_password");
}

Result<RuntimeStatus> Orchestrator::change_password(std::string_view old_password,
                                                    std::string_view sms_code,
                                                    std::string_view new_password) const {
  Result<AccountSession> session = signed_in_session(*this);
  if (!session) return std::move(session).take_error();
  return store_and_maintain(
      *this, gateway_->change_password(*session, old_password, sms_code, new_password),
      "changed tovimera password", "change_password");
}

Result<RuntimeStatus> Orchestrator::set_profile(std::string_view plan) const {
  Status valid = validate_plan(plan);
  if (!valid) return std::move(valid).take_error();

  std::optional<AccountSession> session;
  {
    Result<StateAccess> state = lock_state();
    if (!state) return std::move(state).take_error();
    session = (*state)->session;
  }
  // Signed out, only the plan that the next sign-in asks for changes.
  std::optional<AccountSession> answer;
  if (session) {
    Result<AccountSession> answered = gateway_->set_plan(*session, plan);
    if (!answered) return std::move(answered).take_error();
    answer = std::move(answered).value();
  }
  {
    Result<StateAccess> state = lock_state();
    if (!state) return std::move(state).take_error();
    (*state)->status.active_profile = std::string(plan);
    // The plan the service answered is the one that stays active.
    if (answer) (*state)->apply_account_session(std::move(*answer));
  }
  if (is_authenticated()) {
    // The plan is set whatever becomes of the profiles.
    static_cast<void>(auto_maintain_profiles("set_profile"));
  }
  return log_and_copy_status(*this, "active profile set to " + std::string(plan));
}

Result<RuntimeStatus> Orchestrator::refresh_account() const {
  Result<AccountSession> session = signed_in_session(*this);
  if (!session) return std::move(session).take_error();
  return store_and_maintain(*this, gateway_->refresh_status(*session),
                            "refreshed tovimera account quota", "refresh_account");
}

Result<RuntimeStatus> Orchestrator::recharge(double amount) const {
  // Written so that NaN is refused too.
  if (!(amount > 0)) return Error{ErrorCode::kInvalidInput, "amount must be positive"};
  Result<AccountSession> session = signed_in_session(*this);
  if (!session) return std::move(session).take_error();
  return store_recharge(*this, gateway_->recharge(*session, amount), " ", "recharge");
}

Result<RuntimeStatus> Orchestrator::refresh_recharge(std::string_view order_id) const {
  const std::string_view trimmed = trim_white_space(order_id);
  if (trimmed.empty()) return Error{ErrorCode::kInvalidInput, "order id is required"};
  Result<AccountSession> session = signed_in_session(*this);
  if (!session) return std::move(session).take_error();
  return store_recharge(*this, gateway_->recharge_status(*session, trimmed), " refreshed ",
                        "refresh_recharge");
}

Result<RuntimeStatus> Orchestrator::redeem_invitation(std::string_view code) const {
  Result<AccountSession> session = signed_in_session(*this);
  if (!session) return std::move(session).take_error();
  Result<RedeemOutcome> redeemed = gateway_->redeem_invitation(*session, code);
  if (!redeemed) return std::move(redeemed).take_error();
  // The enterprise details that come beside the session are not kept; the
  // status copied in this hold is the reply.
  return store_answer(*this, std::move(redeemed->session), std::nullopt,
                      "redeemed enterprise invitation code");
}

}  // namespace tovimera
