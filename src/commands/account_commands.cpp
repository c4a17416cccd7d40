/*
 * Each command hands its decoded arguments to one method of the orchestrator in the shared
 * AppState and passes that method's outcome through answer(). No argument is checked or changed
 * here, so any rule about phones, codes, amounts or passwords lives in the orchestrator. The
 * argument order matches the order of the orchestrator method's parameters one for one.
 */
#include "commands/account_commands.h"

#include "commands/record_answer.h"

namespace tovimera {

// The scene text is passed through untouched, so an unknown scene reaches the orchestrator as it
// is.
Result<Json> run_send_sms_code(CommandContext& context, std::string phone, std::string scene) {
  return answer(context.state.orchestrator.send_sms_code(phone, scene));
}

Result<Json> run_register(CommandContext& context, std::string phone, std::string password,
                          std::string sms_code) {
  return answer(context.state.orchestrator.register_account(phone, password, sms_code));
}

Result<Json> run_login(CommandContext& context, std::string phone, std::string password) {
  return answer(context.state.orchestrator.login(phone, password));
}

Result<Json> run_reset_password(CommandContext& context, std::string phone, std::string sms_code,
                                std::string new_password) {
  return answer(context.state.orchestrator.reset_password(phone, sms_code, new_password));
}

// Unlike reset, no phone is passed: only the old password, the SMS code and the new one reach the
// orchestrator.
Result<Json> run_change_password(CommandContext& context, std::string old_password,
                                 std::string sms_code, std::string new_password) {
  return answer(context.state.orchestrator.change_password(old_password, sms_code, new_password));
}

// The amount goes through as any double the decoder accepted, including zero or a negative number.
// Any bound on it is the orchestrator's.
Result<Json> run_recharge(CommandContext& context, double amount) {
  return answer(context.state.orchestrator.recharge(amount));
}

Result<Json> run_refresh_account(CommandContext& context) {
  return answer(context.state.orchestrator.refresh_account());
}

// The order id is handed over as written, even when it is empty.
Result<Json> run_refresh_recharge(CommandContext& context, std::string order_id) {
  return answer(context.state.orchestrator.refresh_recharge(order_id));
}

Result<Json> run_redeem_invitation(CommandContext& context, std::string code) {
  return answer(context.state.orchestrator.redeem_invitation(code));
}

Result<Json> run_set_profile(CommandContext& context, std::string profile) {
  return answer(context.state.orchestrator.set_profile(profile));
}

}  // namespace tovimera
