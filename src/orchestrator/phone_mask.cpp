/*
 * Masks a phone number for log lines, counting and cutting by UTF-8 characters rather than bytes,
 * so multi-byte text is never split mid-character.
 */
#include "orchestrator/phone_mask.h"

#include "common/text.h"

namespace tovimera {
namespace {

constexpr size_t kPhoneCharacters = 11;
constexpr size_t kShownLeading = 3;
constexpr size_t kHiddenMiddle = 4;

// Characters of page text (valid UTF-8): every byte that starts one.
size_t character_count(std::string_view text) {
  size_t count = 0;
  for (const char byte : text) {
    // A byte of the form 10xxxxxx continues a character, so only lead bytes and ASCII bytes are
    // counted.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

std::string mask_phone(std::string_view phone) {
  const std::string_view trimmed = trim_white_space(phone);
  if (character_count(trimmed) != kPhoneCharacters) return "***";
  const std::string_view leading = leading_scalar_values(trimmed, kShownLeading);
  // Byte length of the first seven characters, where the shown tail starts: "12345678901" gives 7,
  // so the result is "123****8901".
  const size_t trailing_start =
      leading_scalar_values(trimmed, kShownLeading + kHiddenMiddle).size();
  return std::string(leading) + "****" + std::string(trimmed.substr(trailing_start));
}

}  // namespace tovimera
