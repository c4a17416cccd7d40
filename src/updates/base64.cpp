#include "updates/base64.h"

#include <array>
#include <cstdint>

namespace tovimera {
namespace {

constexpr char kPad = '=';
constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> make_decode_table() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = make_decode_table();

uint8_t symbol_value(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

Error invalid_symbol(size_t offset, char c) {
  return Error{"Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " +
               std::to_string(offset) + "."};
}

// The last group (up to four symbols, possibly padded), starting at `start`.
Status decode_last_group(std::string_view text, size_t start, std::string& out) {
  uint8_t values[4] = {0, 0, 0, 0};
  size_t symbols = 0;
  size_t padding = 0;
  size_t first_padding = 0;
  char last_symbol = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == kPad) {
      // Padding can only stand after the second symbol of a group.
      if (i - start < 2) return invalid_symbol(i, c);
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_symbol(first_padding, kPad);
    const uint8_t value = symbol_value(c);
    if (value == kInvalid) return invalid_symbol(i, c);
    values[symbols++] = value;
    last_symbol = c;
  }
  if (!text.empty() && symbols < 2) {
    return Error{"Invalid input length: " + std::to_string(start + symbols)};
  }
  if ((symbols + padding) % 4 != 0) return Error{"Invalid padding"};

  const uint32_t bits = (uint32_t{values[0]} << 26) | (uint32_t{values[1]} << 20) |
                        (uint32_t{values[2]} << 14) | (uint32_t{values[3]} << 8);
  const size_t bytes = symbols * 6 / 8;
  // Bits of the last symbol that belong to no byte must be zero, so every
  // byte string has exactly one accepted encoding.
  const uint32_t unused = bytes == 0 ? ~uint32_t{0} : (~uint32_t{0} >> (bytes * 8));
  if ((bits & unused) != 0) {
    return Error{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(last_symbol)) +
                 ", offset " + std::to_string(start + symbols - 1) + "."};
  }
  for (size_t i = 0; i < bytes; ++i) out += static_cast<char>((bits >> (24 - 8 * i)) & 0xFF);
  return ok_status();
}

}  // namespace

Result<std::string> decode_base64_strict(std::string_view text) {
  const size_t remainder = text.size() % 4;
  // A single stray character at the end (a line break, say) is reported as
  // that character rather than as a length problem.
  if (remainder == 1) {
    const char last = text.back();
    if (last != kPad && symbol_value(last) == kInvalid) return invalid_symbol(text.size() - 1, last);
  }
  // Every group but the last is complete and cannot hold padding.
  size_t full_groups_end = text.size() - remainder;
  if (remainder == 0 && full_groups_end >= 4) full_groups_end -= 4;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t group = 0; group < full_groups_end; group += 4) {
    uint32_t bits = 0;
    for (size_t i = group; i < group + 4; ++i) {
      const uint8_t value = symbol_value(text[i]);
      if (value == kInvalid) return invalid_symbol(i, text[i]);
      bits = (bits << 6) | value;
    }
    out += static_cast<char>(bits >> 16);
    out += static_cast<char>((bits >> 8) & 0xFF);
    out += static_cast<char>(bits & 0xFF);
  }
  if (Status last = decode_last_group(text, full_groups_end, out); !last.ok()) {
    return std::move(last).take_error();
  }
  return out;
}

}  // namespace tovimera
