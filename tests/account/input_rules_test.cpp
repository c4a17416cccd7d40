/*
 * Runs each shared input rule over accepted and rejected inputs and compares the returned text,
 * where an empty text means accepted. The cases pin down where input is trimmed, which lengths
 * count bytes and which count characters, and the order of the checks.
 */
#include "account/input_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tovimera {
namespace {

struct Case {
  std::function<Status(std::string_view)> rule;
  std::string input;
  std::string want;  // "" for accepted
};

TEST(InputRules, EachRuleAcceptsOrGivesItsText) {
  const std::string phone_error = "请输入 11 位中国大陆手机号";
  const std::string code_error = "请输入正确的短信验证码";
  const std::string password_error = "密码长度需为 8-32 位";
  // Plan and SMS scene names must match exactly, with no trimming or case folding, whereas phone,
  // code, password and invitation inputs are trimmed first, so "  abcdefg  " is a seven-character
  // password and fails. Password length counts bytes (eleven three-byte characters make 33 and
  // fail), while invitation length counts characters (five fail; eight pass the length check and
  // then fail on the character set, which is checked second).
  const Case cases[] = {
      {validate_plan, "free", ""},
      {validate_plan, "max", ""},
      {validate_plan, "Free", "unsupported profile"},
      {validate_plan, " free", "unsupported profile"},
      {validate_phone, " \t13900001111\u3000", ""},
      {validate_phone, "23900001111", phone_error},
      {validate_phone, "1390000111", phone_error},
      {validate_phone, "139000011112", phone_error},
      {validate_phone, "+8613900001", phone_error},
      {validate_phone, "１3900001111", phone_error},  // a full-width digit
      {validate_sms_code, " 1234 ", ""},
      {validate_sms_code, "12345678", ""},
      {validate_sms_code, "123", code_error},
      {validate_sms_code, "123456789", code_error},
      {validate_sms_code, "12a4", code_error},
      {validate_sms_scene, "register", ""},
      {validate_sms_scene, "reset_password", ""},
      {validate_sms_scene, "password_reset", ""},
      {validate_sms_scene, "password_change", ""},
      {validate_sms_scene, "login", "unsupported sms scene"},
      {validate_sms_scene, " register", "unsupported sms scene"},
      {validate_password, "  abcdefg  ", password_error},
      {validate_password, std::string(32, 'a'), ""},
      {validate_password, std::string(33, 'a'), password_error},
      {validate_password, "密码密码密码密码密码密", password_error},  // 11 characters, 33 bytes
      {validate_password, "密码密码", ""},                          // 12 bytes
      {validate_invitation_code, " \t ", "请输入邀请码"},
      {validate_invitation_code, "abcdefg", "邀请码长度不正确"},
      {validate_invitation_code, "邀请码邀请", "邀请码长度不正确"},  // 15 bytes, 5 characters
      {validate_invitation_code, "邀请码邀请码邀请", "邀请码包含非法字符"},
      {validate_invitation_code, std::string(129, 'a'), "邀请码长度不正确"},
      {validate_invitation_code, " AB-12_cd ", ""},
      {validate_invitation_code, "AB-12 cd", "邀请码包含非法字符"},
  };
  // status.error() is read only on failure, so an accepted input compares as the empty string.
  for (const Case& c : cases) {
    const Status status = c.rule(c.input);
    EXPECT_EQ(status.ok() ? "" : status.error(), c.want) << c.input;
  }
}

}  // namespace
}  // namespace tovimera
