// The page's ten account commands, one function each for its table row:
// the decoded texts and numbers go to the orchestrator's body unchanged and
// the status record it answers goes back to the page.
#ifndef TOVIMERA_COMMANDS_ACCOUNT_COMMANDS_H_
#define TOVIMERA_COMMANDS_ACCOUNT_COMMANDS_H_

#include <string>

#include "commands/command_table.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

Result<Json> run_send_sms_code(CommandContext& context, std::string phone, std::string scene);
Result<Json> run_register(CommandContext& context, std::string phone, std::string password,
                          std::string sms_code);
Result<Json> run_login(CommandContext& context, std::string phone, std::string password);
Result<Json> run_reset_password(CommandContext& context, std::string phone, std::string sms_code,
                                std::string new_password);
Result<Json> run_change_password(CommandContext& context, std::string old_password,
                                 std::string sms_code, std::string new_password);
Result<Json> run_recharge(CommandContext& context, double amount);
Result<Json> run_refresh_account(CommandContext& context);
Result<Json> run_refresh_recharge(CommandContext& context, std::string order_id);
Result<Json> run_redeem_invitation(CommandContext& context, std::string code);
Result<Json> run_set_profile(CommandContext& context, std::string profile);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_ACCOUNT_COMMANDS_H_
