/*
 * Decodes and checks UTF-8 one scalar value at a time with a single strict decoder, decode_one,
 * and builds trimming, splitting, validation, error texts and lossy repair on top of it. Each scan
 * hands decode_one a non-empty remainder and moves on by the returned length. On failure it either
 * stops or moves on by the reported invalid prefix. The views these functions return point into
 * the caller's text and live only as long as it does. append_utf8 is the encoder, and
 * line_position only counts line feeds.
 */
#include "common/text.h"

#include <cstdint>
#include <cstring>

namespace tovimera {
namespace {

// Written once for each maximal invalid prefix by lossy_utf8.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at the front of `bytes`. Returns its length in
// bytes, or 0 when the front is not a valid sequence; then `*invalid_length`
// is the length of the maximal prefix of a valid sequence (at least 1).
size_t decode_one(std::string_view bytes, char32_t* out, size_t* invalid_length) {
  // Bytes are read as unsigned so the comparisons with 0x80 to 0xF4 hold where char is signed.
  // Callers must pass a non-empty view, because byte(0) is read unchecked.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  *invalid_length = 1;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out: they could only give overlong two-byte forms of values below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    // With E0, a second byte below A0 would be an overlong form. With ED, a second byte above 9F
    // would encode a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    // With F0, the second byte must be at least 0x90 to avoid overlong forms. With F4, capping it
    // at 0x8F keeps the value at or below U+10FFFF. Stray continuation bytes and leads F5 to FF
    // reach the else branch with invalid_length 1.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    // Running off the end reports the bytes accepted so far as the prefix, so "E2 82" at the end
    // gives invalid_length 2.
    if (i >= bytes.size()) return 0;
    const unsigned char b = byte(i);
    const bool in_range = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) return 0;
    // Example: E2 82 AC starts with value 0x2, becomes 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    value = (value << 6) | (b & 0x3F);
    *invalid_length = i + 1;
  }
  *out = value;
  return length;
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  char32_t c;
  size_t invalid;
  // The front is trimmed first, and trimming stops at the first invalid sequence or character that
  // is not white space.
  while (!text.empty()) {
    const size_t length = decode_one(text, &c, &invalid);
    if (length == 0 || !is_unicode_white_space(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Step back over at most three continuation bytes to the last lead byte.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const std::string_view last = text.substr(start);
    const size_t length = decode_one(last, &c, &invalid);
    // A tail that decodes to fewer bytes than it holds, or not at all, is invalid and is kept.
    // Example: "a\xC2\xA0" backs up to C2, decodes U+00A0 of length 2, and drops it.
    if (length != last.size() || !is_unicode_white_space(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool is_ascii_blank_or_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

std::string escape_blanks_and_controls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // This is only a lower bound: each escaped byte grows to three.
  out.reserve(text.size());
  for (char c : text) {
    if (!is_ascii_blank_or_control(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    // Example: '\r' is 0x0D, so the high nibble gives '0' and the low nibble gives 'D', and the
    // result is "%0D".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  char32_t c;
  size_t invalid;
  size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, the bulk of most texts, are passed eight bytes at a time.
    while (bytes.size() - i >= 8) {
      uint64_t word;
      // memcpy reads eight bytes without any alignment need. The high-bit mask test gives the same
      // answer in either byte order.
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i == bytes.size()) break;
    // This handles an ASCII byte in the last fewer-than-eight bytes, or one just before a word
    // that had a high bit set.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = decode_one(bytes.substr(i), &c, &invalid);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  char32_t c;
  size_t invalid;
  size_t index = 0;
  while (index < bytes.size()) {
    const std::string_view rest = bytes.substr(index);
    const size_t length = decode_one(rest, &c, &invalid);
    if (length == 0) {
      // A valid lead byte whose continuation bytes run off the end is
      // incomplete rather than invalid.
      const unsigned char lead = static_cast<unsigned char>(rest[0]);
      // invalid equal to the rest's size means every remaining byte was a valid prefix. Example:
      // "ab\xE2\x82" gives "incomplete ... from index 2", while "\xE2(" gives "invalid utf-8
      // sequence of 1 bytes from index 0".
      if (lead >= 0xC2 && lead <= 0xF4 && invalid == rest.size()) {
        return "incomplete utf-8 byte sequence from index " + std::to_string(index);
      }
      return "invalid utf-8 sequence of " + std::to_string(invalid) + " bytes from index " +
             std::to_string(index);
    }
    index += length;
  }
  return std::nullopt;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  char32_t c;
  size_t invalid;
  // npos means no word is open.
  size_t word_start = std::string_view::npos;
  size_t index = 0;
  while (index < text.size()) {
    const size_t length = decode_one(text.substr(index), &c, &invalid);
    // Invalid bytes advance by their maximal prefix and count as word content.
    const size_t step = length == 0 ? invalid : length;
    if (length != 0 && is_unicode_white_space(c)) {
      if (word_start != std::string_view::npos) {
        // A word ends at the index where the white space begins.
        words.push_back(text.substr(word_start, index - word_start));
        word_start = std::string_view::npos;
      }
    } else if (word_start == std::string_view::npos) {
      word_start = index;
    }
    index += step;
  }
  // This keeps a word that runs to the end of the text.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t c;
  size_t invalid;
  while (!bytes.empty()) {
    const size_t length = decode_one(bytes, &c, &invalid);
    if (length == 0) {
      append_utf8(out, kReplacement);
      // Example: "\xE2\x82x" becomes U+FFFD then "x". Each stray continuation byte gets its own
      // U+FFFD.
      bytes.remove_prefix(invalid);
    } else {
      // Valid sequences are copied byte for byte and not re-encoded.
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
}

std::string_view leading_scalar_values(std::string_view text, size_t count) {
  size_t started = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only lead and ASCII bytes start a value. Example: "a\xC3\xA9b" with count 2 cuts at index 3,
    // giving "a\xC3\xA9". A count of 0 gives an empty view.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (started == count) return text.substr(0, i);
    ++started;
  }
  return text;
}

void append_utf8(std::string& out, char32_t c) {
  // Example: 0x20AC takes the three-byte branch and becomes E2 82 AC.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

LinePosition line_position(std::string_view text, size_t at) {
  LinePosition position;
  for (size_t i = 0; i < at && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.line_start = i + 1;
    }
  }
  return position;
}

}  // namespace tovimera
