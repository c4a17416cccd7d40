// The input checks of the operations that take what the user typed, in the
// order both backends apply them: the first failing rule gives the text the
// user sees.
#ifndef TOVIMERA_ACCOUNT_OPERATION_CHECKS_H_
#define TOVIMERA_ACCOUNT_OPERATION_CHECKS_H_

#include <string_view>

#include "common/result.h"

namespace tovimera {

// Phone, password, SMS code.
Status check_register_inputs(std::string_view phone, std::string_view password,
                             std::string_view sms_code);
// Phone, password.
Status check_login_inputs(std::string_view phone, std::string_view password);
// Phone, SMS code, new password.
Status check_reset_password_inputs(std::string_view phone, std::string_view sms_code,
                                   std::string_view new_password);
// Old password, SMS code, new password.
Status check_change_password_inputs(std::string_view old_password, std::string_view sms_code,
                                    std::string_view new_password);
// Phone, scene.
Status check_sms_inputs(std::string_view phone, std::string_view scene);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_OPERATION_CHECKS_H_
