/*
 * Implements the checks on typed input. Each check trims surrounding white space where its rule
 * says so, tests the length and the allowed characters, and returns either ok or the one message
 * the page shows. Phone, code and password lengths count bytes; only invitation codes count
 * Unicode scalar values.
 */
#include "account/input_rules.h"

#include <algorithm>

#include "common/text.h"

namespace tovimera {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_ascii_digit);
}
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Unicode scalar values of valid UTF-8: every byte that is not a
// continuation byte starts one.
size_t scalar_count(std::string_view text) {
  // For "aé" (bytes 61 C3 A9) the count is 2, because A9 is a continuation byte and adds nothing.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
  return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

}  // namespace

Status validate_phone(std::string_view phone) {
  const std::string_view trimmed = trim_white_space(phone);
  if (trimmed.size() == 11 && trimmed.front() == '1' && all_ascii_digits(trimmed)) {
    return ok_status();
  }
  return Error{"请输入 11 位中国大陆手机号"};
}

Status validate_sms_code(std::string_view code) {
  const std::string_view trimmed = trim_white_space(code);
  // "12345" passes, while "123" (too short) and "12a45" (not all digits) fail.
  if (trimmed.size() >= 4 && trimmed.size() <= 8 && all_ascii_digits(trimmed)) return ok_status();
  return Error{"请输入正确的短信验证码"};
}

Status validate_sms_scene(std::string_view scene) {
  if (is_one_of(scene, {"register", "reset_password", "password_reset", "password_change"})) {
    return ok_status();
  }
  return Error{"unsupported sms scene"};
}

Status validate_password(std::string_view password) {
  // The length is counted in bytes after trimming. A multibyte character therefore counts more
  // than once, and inner spaces count as well.
  const size_t length = trim_white_space(password).size();
  if (length >= 8 && length <= 32) return ok_status();
  return Error{"密码长度需为 8-32 位"};
}

Status validate_invitation_code(std::string_view code) {
  const std::string_view trimmed = trim_white_space(code);
  if (trimmed.empty()) return Error{"请输入邀请码"};
  // The character check below accepts only ASCII, so any accepted code has as many scalars as
  // bytes. The scalar count only decides which message a non-ASCII code gets.
  const size_t length = scalar_count(trimmed);
  if (length < 8 || length > 128) return Error{"邀请码长度不正确"};
  const bool allowed = std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_';
  });
  if (!allowed) return Error{"邀请码包含非法字符"};
  return ok_status();
}

}  // namespace tovimera
