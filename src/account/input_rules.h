// The checks both account backends apply to what the user typed, before
// anything is sent or made up. Each returns nothing or the one text the page
// shows; none returns a cleaned value.
#ifndef TOVIMERA_ACCOUNT_INPUT_RULES_H_
#define TOVIMERA_ACCOUNT_INPUT_RULES_H_

#include <string_view>

#include "account/plans.h"  // validate_plan: the same rule serves profiles
#include "common/result.h"

namespace tovimera {

// validate_plan (exactly "free", "plus", "pro" or "max"; else "unsupported
// profile") is shared with the profile writers, in account/plans.h.

// Trimmed: 11 ASCII digits beginning with 1; else "请输入 11 位中国大陆手机号".
Status validate_phone(std::string_view phone);

// Trimmed: 4 to 8 ASCII digits; else "请输入正确的短信验证码".
Status validate_sms_code(std::string_view code);

// Exactly "register", "reset_password", "password_reset" or
// "password_change"; else "unsupported sms scene".
Status validate_sms_scene(std::string_view scene);

// Trimmed: 8 to 32 bytes of any characters; else "密码长度需为 8-32 位".
Status validate_password(std::string_view password);

// Trimmed: not empty ("请输入邀请码"), 8 to 128 characters
// ("邀请码长度不正确"), only ASCII letters, digits, "-" and "_"
// ("邀请码包含非法字符").
Status validate_invitation_code(std::string_view code);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_INPUT_RULES_H_
