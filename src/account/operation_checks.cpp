/*
 * Combines the per-field rules into one check per operation. Each check runs its rules in a fixed
 * order and stops at the first failure, so the user sees a single message, for the earliest
 * failing field.
 */
#include "account/operation_checks.h"

#include "account/input_rules.h"

namespace tovimera {
namespace {

// The first failure of `checks`, run in order.
template <typename... Checks>
Status first_failure(Checks... checks) {
  Status status;
  ((status = checks(), status.ok()) && ...);
  return status;
}

}  // namespace

Status check_register_inputs(std::string_view phone, std::string_view password,
                             std::string_view sms_code) {
  return first_failure([&] { return validate_phone(phone); },
                       [&] { return validate_password(password); },
                       [&] { return validate_sms_code(sms_code); });
}

Status check_login_inputs(std::string_view phone, std::string_view password) {
  return first_failure([&] { return validate_phone(phone); },
                       [&] { return validate_password(password); });
}

Status check_reset_password_inputs(std::string_view phone, std::string_view sms_code,
                                   std::string_view new_password) {
  return first_failure([&] { return validate_phone(phone); },
                       [&] { return validate_sms_code(sms_code); },
                       [&] { return validate_password(new_password); });
}

Status check_change_password_inputs(std::string_view old_password, std::string_view sms_code,
                                    std::string_view new_password) {
  // The old password is held to the same 8 to 32 byte rule as the new one.
  return first_failure([&] { return validate_password(old_password); },
                       [&] { return validate_sms_code(sms_code); },
                       [&] { return validate_password(new_password); });
}

Status check_sms_inputs(std::string_view phone, std::string_view scene) {
  return first_failure([&] { return validate_phone(phone); },
                       [&] { return validate_sms_scene(scene); });
}

}  // namespace tovimera
