/*
 * Builds the page's account status from a session and writes it as a JSON object. The token is
 * reduced to a presence flag and the phone to a masked form, and the other fields are copied as
 * they are.
 */
#include "account/account_runtime_status.h"

#include "common/text.h"

namespace tovimera {
namespace {

// A byte whose top two bits are 10 continues a UTF-8 character. Index 0 and any index at or past
// the end count as boundaries, so a cut there never splits a character.
bool is_char_boundary(std::string_view text, size_t index) {
  if (index == 0 || index >= text.size()) return true;
  return (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
}

}  // namespace

std::string mask_session_phone(std::string_view phone) {
  const std::string_view trimmed = trim_white_space(phone);
  // Bytes 3 to 6 become four asterisks. A trimmed phone of 10 or 12 bytes, or one whose cut at
  // byte 3 or 7 falls inside a multibyte character, gives "***" instead.
  if (trimmed.size() == 11 && is_char_boundary(trimmed, 3) && is_char_boundary(trimmed, 7)) {
    return std::string(trimmed.substr(0, 3)) + "****" + std::string(trimmed.substr(7));
  }
  return "***";
}

AccountRuntimeStatus AccountRuntimeStatus::from_session(const AccountSession& session) {
  AccountRuntimeStatus status;
  status.user_id = session.user_id;
  // A session without a phone leaves phone_masked unset rather than masking an empty text.
  if (session.phone) status.phone_masked = mask_session_phone(*session.phone);
  status.account_kind = session.account_kind;
  status.enterprise_id = session.enterprise_id;
  status.api_credential_level = session.api_credential_level;
  status.session_token_present = !session.session_token.empty();
  status.session_expires_at = session.session_expires_at;
  status.enterprise_context = session.enterprise_context;
  status.available_identities = session.available_identities;
  return status;
}

Json AccountRuntimeStatus::to_json() const {
  Json out = Json::object();
  out["user_id"] = user_id;
  out["phone_masked"] = json_optional(phone_masked);
  out["account_kind"] = account_kind_wire_name(account_kind);
  out["enterprise_id"] = json_optional(enterprise_id);
  out["api_credential_level"] = api_credential_level;
  out["session_token_present"] = session_token_present;
  out["session_expires_at"] = session_expires_at;
  out["enterprise_context"] = json_optional_record(enterprise_context);
  out["available_identities"] = json_record_list(available_identities);
  return out;
}

}  // namespace tovimera
