/*
 * Keeps the raw token and records where its trimmed text lies as an offset and length into raw_,
 * so trimmed() and prefix() are views into the stored copy.
 */
#include "account/session_token.h"

#include "common/text.h"

namespace tovimera {

SessionToken::SessionToken(std::string_view raw) : raw_(raw) {
  const std::string_view trimmed = trim_white_space(raw_);
  trimmed_start_ = static_cast<size_t>(trimmed.data() - raw_.data());
  trimmed_length_ = trimmed.size();
}

std::string_view SessionToken::prefix() const {
  const std::string_view text = trimmed();
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // A counted start byte past the eighth cuts the view just before it.
    if (starts_character && characters++ == kPrefixLength) return text.substr(0, i);
  }
  return text;
}

}  // namespace tovimera
