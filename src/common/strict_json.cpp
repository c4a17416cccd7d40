#include "common/strict_json.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "common/text.h"

namespace tovimera {
namespace {

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Thrown inside the parser only; the entry point turns it into an Error.
struct SyntaxError {
  std::string text;
};

// A recursive-descent reader over the bytes. Positions follow one rule so
// every error text places itself alike: `error` reports the bytes consumed
// so far, `peek_error` includes the byte that was looked at.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  StrictJsonValue parse_value() {
    const char c = peek_after_white_space("EOF while parsing a value");
    StrictJsonValue value;
    value.begin = pos_;
    switch (c) {
      case 'n':
        ++pos_;
        parse_ident("ull");
        value.kind = StrictJsonValue::Kind::kNull;
        break;
      case 't':
        ++pos_;
        parse_ident("rue");
        value.kind = StrictJsonValue::Kind::kBool;
        value.boolean = true;
        break;
      case 'f':
        ++pos_;
        parse_ident("alse");
        value.kind = StrictJsonValue::Kind::kBool;
        break;
      case '"':
        ++pos_;
        value.kind = StrictJsonValue::Kind::kString;
        value.text = parse_string();
        break;
      case '[':
        enter_nesting();
        ++pos_;
        value.kind = StrictJsonValue::Kind::kArray;
        parse_array_items(value.items);
        ++depth_left_;
        break;
      case '{':
        enter_nesting();
        ++pos_;
        value.kind = StrictJsonValue::Kind::kObject;
        parse_object_members(value.members);
        ++depth_left_;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          value.kind = StrictJsonValue::Kind::kNumber;
          parse_number(value);
          break;
        }
        fail_peek("expected value");
    }
    value.end = pos_;
    return value;
  }

  size_t position() const { return pos_; }

 private:
  [[noreturn]] void fail_at(std::string_view message, size_t at) const {
    throw SyntaxError{strict_json_error_at(message, text_, at)};
  }
  [[noreturn]] void fail(std::string_view message) const { fail_at(message, pos_); }
  [[noreturn]] void fail_peek(std::string_view message) const {
    fail_at(message, std::min(text_.size(), pos_ + 1));
  }

  bool at_end() const { return pos_ >= text_.size(); }

  // Skips white space; true when a byte follows.
  bool skip_white_space() {
    while (!at_end() && is_json_white_space(text_[pos_])) ++pos_;
    return !at_end();
  }

  char peek_after_white_space(std::string_view eof_message) {
    if (!skip_white_space()) fail_peek(eof_message);
    return text_[pos_];
  }

  void enter_nesting() {
    if (--depth_left_ == 0) fail_peek("recursion limit exceeded");
  }

  void parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) fail("EOF while parsing a value");
      if (text_[pos_++] != expected) fail("expected ident");
    }
  }

  void parse_array_items(std::vector<StrictJsonValue>& items) {
    bool first = true;
    for (;;) {
      if (!skip_white_space()) fail_peek("EOF while parsing a list");
      char c = text_[pos_];
      if (c == ']') break;
      if (!first) {
        if (c != ',') fail_peek("expected `,` or `]`");
        ++pos_;
        if (!skip_white_space()) fail_peek("EOF while parsing a value");
        if (text_[pos_] == ']') fail_peek("trailing comma");
      }
      first = false;
      items.push_back(parse_value());
    }
    ++pos_;
  }

  void parse_object_members(std::vector<StrictJsonMember>& members) {
    bool first = true;
    for (;;) {
      if (!skip_white_space()) fail_peek("EOF while parsing an object");
      char c = text_[pos_];
      if (c == '}') break;
      if (!first) {
        if (c != ',') fail_peek("expected `,` or `}`");
        ++pos_;
        if (!skip_white_space()) fail_peek("EOF while parsing a value");
        c = text_[pos_];
        if (c == '}') fail_peek("trailing comma");
      }
      first = false;
      if (c != '"') fail_peek("key must be a string");
      ++pos_;
      StrictJsonMember member;
      member.key = parse_string();
      member.key_end = pos_;
      if (!skip_white_space()) fail_peek("EOF while parsing an object");
      if (text_[pos_] != ':') fail_peek("expected `:`");
      ++pos_;
      member.value = parse_value();
      members.push_back(std::move(member));
    }
    ++pos_;
  }

  // After the opening quote; leaves the position after the closing one.
  std::string parse_string() {
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        ++pos_;
        parse_escape(out);
        continue;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        ++pos_;
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      out.push_back(c);
      ++pos_;
    }
    // Raw bytes are checked once the string is complete, as a whole.
    if (!is_valid_utf8(out)) fail("invalid unicode code point");
    return out;
  }

  void parse_escape(std::string& out) {
    if (at_end()) fail("EOF while parsing a string");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out.push_back('"'); return;
      case '\\': out.push_back('\\'); return;
      case '/': out.push_back('/'); return;
      case 'b': out.push_back('\b'); return;
      case 'f': out.push_back('\f'); return;
      case 'n': out.push_back('\n'); return;
      case 'r': out.push_back('\r'); return;
      case 't': out.push_back('\t'); return;
      case 'u': parse_unicode_escape(out); return;
      default: fail("invalid escape");
    }
  }

  uint16_t decode_hex_escape() {
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      fail("EOF while parsing a string");
    }
    uint16_t value = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_ + i];
      int digit;
      if (h >= '0' && h <= '9') digit = h - '0';
      else if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') digit = h - 'A' + 10;
      else { valid = false; digit = 0; }
      value = static_cast<uint16_t>(value * 16 + digit);
    }
    pos_ += 4;
    if (!valid) fail("invalid escape");
    return value;
  }

  void parse_unicode_escape(std::string& out) {
    const uint16_t first = decode_hex_escape();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) {
      append_utf8(out, first);
      return;
    }
    if (at_end()) fail("EOF while parsing a string");
    if (text_[pos_] != '\\') {
      ++pos_;
      fail("unexpected end of hex escape");
    }
    ++pos_;
    if (at_end()) fail("EOF while parsing a string");
    if (text_[pos_] != 'u') {
      ++pos_;
      fail("unexpected end of hex escape");
    }
    ++pos_;
    const uint16_t second = decode_hex_escape();
    if (second < 0xDC00 || second > 0xDFFF) fail("lone leading surrogate in hex escape");
    append_utf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
  }

  void consume_digits() {
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }

  // Integers that fit 64 bits stay integers; anything else becomes a double.
  void parse_number(StrictJsonValue& value) {
    const size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (at_end()) fail("EOF while parsing a value");
    const char lead = text_[pos_++];
    if (!is_digit(lead)) fail("invalid number");
    if (lead == '0') {
      if (!at_end() && is_digit(text_[pos_])) fail_peek("invalid number");
    } else {
      consume_digits();
    }
    bool is_float = false;
    if (!at_end() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      if (at_end()) fail_peek("EOF while parsing a value");
      if (!is_digit(text_[pos_])) fail_peek("invalid number");
      consume_digits();
    }
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (at_end()) fail("EOF while parsing a value");
      if (!is_digit(text_[pos_++])) fail("invalid number");
      consume_digits();
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    if (!is_float && store_integer(literal, negative, value)) return;
    value.number_kind = StrictJsonValue::NumberKind::kFloat;
    value.float_value = read_double(literal);
  }

  static bool store_integer(std::string_view literal, bool negative, StrictJsonValue& value) {
    const std::string_view digits = negative ? literal.substr(1) : literal;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (!negative) {
      value.number_kind = StrictJsonValue::NumberKind::kUnsigned;
      value.unsigned_value = magnitude;
      return true;
    }
    // "-0" and magnitudes beyond the signed range read as floating point.
    constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
    if (magnitude == 0 || magnitude > kMinMagnitude) return false;
    value.number_kind = StrictJsonValue::NumberKind::kSigned;
    value.signed_value = magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                    : -static_cast<int64_t>(magnitude);
    return true;
  }

  // Locale-independent; a value too large for a double is an error, one too
  // small becomes zero.
  double read_double(std::string_view literal) const {
    double result = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), result);
    if (error == std::errc()) return result;
    if (decimal_magnitude(literal) > 0) fail("number out of range");
    return literal.front() == '-' ? -0.0 : 0.0;
  }

  // Rough power of ten of a literal: positive when it is large.
  static long decimal_magnitude(std::string_view literal) {
    long digits_before_point = 0;
    size_t i = literal.front() == '-' ? 1 : 0;
    bool leading = true;
    for (; i < literal.size() && literal[i] != 'e' && literal[i] != 'E'; ++i) {
      if (literal[i] == '.') break;
      if (literal[i] != '0') leading = false;
      if (!leading) ++digits_before_point;
    }
    long exponent = 0;
    const size_t e = literal.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view rest = literal.substr(e + 1);
      const bool negative = !rest.empty() && rest.front() == '-';
      if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
      long parsed = 0;
      const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed);
      if (error != std::errc()) parsed = std::numeric_limits<long>::max() / 2;
      exponent = negative ? -parsed : parsed;
    }
    return digits_before_point + exponent;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int depth_left_ = kStrictJsonMaxDepth + 1;
};

}  // namespace

std::string strict_json_error_at(std::string_view message, std::string_view text, size_t at) {
  at = std::min(at, text.size());
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::string(message) + " at line " + std::to_string(line) + " column " +
         std::to_string(at - line_start);
}

Result<StrictJsonValue> parse_strict_json_value(std::string_view text, size_t* value_end) {
  Parser parser(text);
  try {
    StrictJsonValue value = parser.parse_value();
    *value_end = parser.position();
    return value;
  } catch (SyntaxError& error) {
    return Error{std::move(error.text)};
  }
}

std::string strict_json_trailing_error(std::string_view text, size_t from) {
  while (from < text.size() && is_json_white_space(text[from])) ++from;
  if (from >= text.size()) return {};
  return strict_json_error_at("trailing characters", text, from + 1);
}

Result<StrictJsonDocument> parse_strict_json(std::string_view text) {
  size_t end = 0;
  Result<StrictJsonValue> value = parse_strict_json_value(text, &end);
  if (!value) return std::move(value).take_error();
  std::string trailing = strict_json_trailing_error(text, end);
  if (!trailing.empty()) return Error{std::move(trailing)};
  return StrictJsonDocument{std::string(text), std::move(value).value()};
}

}  // namespace tovimera
