#include "common/strict_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "common/text.h"

namespace tovimera {
namespace {

using Kind = StrictJsonValue::Kind;

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_white_space(std::string_view text, size_t from) {
  while (from < text.size() && is_json_white_space(text[from])) ++from;
  return from;
}

// Thrown inside the reader only; the entry points turn it into an Error.
struct SyntaxError {
  std::string text;
};

// A recursive-descent reader over the bytes. Positions follow one rule so
// every error text places itself alike: `error` reports the bytes consumed
// so far, `peek_error` includes the byte that was looked at. Checking a value
// builds nothing; the same string and number rules also read the values out
// of checked text, where they cannot fail.
class Reader {
 public:
  explicit Reader(std::string_view text, size_t pos = 0, size_t max_depth = kStrictJsonMaxDepth)
      : text_(text), pos_(pos), max_depth_(max_depth) {}

  // Checks the value after any white space; gives the index of its first byte.
  // Nesting is followed with a stack of its own rather than by recursion, so
  // a document nested deeper than any limit costs memory, never the thread's
  // stack.
  size_t check_value() {
    std::string open;  // the '[' and '{' entered and not yet closed
    const size_t begin = skip_white_space() ? pos_ : text_.size();
    for (;;) {
      if (check_scalar_or_open(open)) {
        // A value ended: close every container that ends with it.
        while (!open.empty() && close_or_step(open)) {
        }
        if (open.empty()) return begin;
      }
    }
  }

  // After the opening quote; leaves the position after the closing one.
  // Appends the unescaped text to `out` unless it is null.
  void read_string(std::string* out) {
    const size_t start = pos_;
    bool ascii = true;
    for (;;) {
      const size_t plain = plain_run_length();
      if (out != nullptr) out->append(text_.substr(pos_, plain));
      pos_ += plain;
      if (at_end()) fail("EOF while parsing a string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        ++pos_;
        read_escape(out);
        continue;
      }
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20) {
        ++pos_;
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (byte >= 0x80) ascii = false;
      if (out != nullptr) out->push_back(c);
      ++pos_;
    }
    // Raw bytes are checked once the string is complete, as a whole. Escapes
    // are ASCII in the source and give whole characters, so checking the
    // source span says the same as checking the unescaped text.
    if (!ascii && !is_valid_utf8(text_.substr(start, pos_ - 1 - start))) {
      fail("invalid unicode code point");
    }
  }

  // Integers that fit 64 bits stay integers; anything else becomes a double.
  void read_number(StrictJsonNumber& number) {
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
    if (!is_float && store_integer(literal, negative, number)) return;
    number.kind = StrictJsonNumber::Kind::kFloat;
    number.float_value = read_double(literal);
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

  // The length of the run of plain string bytes at the position, taken
  // eight at a time: printable ASCII other than a quote or a backslash. The
  // byte after the run is looked at one by one.
  size_t plain_run_length() const {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const auto has_zero_byte = [](uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    size_t at = pos_;
    while (text_.size() - at >= 8) {
      uint64_t word;
      std::memcpy(&word, text_.data() + at, sizeof word);
      // A byte below 0x20, a quote, a backslash, or a byte with its high bit
      // set (false alarms only shorten the run).
      const uint64_t special = ((word - kOnes * 0x20) & ~word & kHighs) |
                               has_zero_byte(word ^ (kOnes * '"')) |
                               has_zero_byte(word ^ (kOnes * '\\')) | (word & kHighs);
      if (special != 0) break;
      at += 8;
    }
    return at - pos_;
  }

  // Skips white space; true when a byte follows.
  bool skip_white_space() {
    pos_ = tovimera::skip_white_space(text_, pos_);
    return !at_end();
  }

  char peek_after_white_space(std::string_view eof_message) {
    if (!skip_white_space()) fail_peek(eof_message);
    return text_[pos_];
  }

  void enter_nesting(std::string& open, char bracket) {
    if (open.size() >= max_depth_) fail_peek("recursion limit exceeded");
    ++pos_;
    open.push_back(bracket);
  }

  void check_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) fail("EOF while parsing a value");
      if (text_[pos_++] != expected) fail("expected ident");
    }
  }

  // Reads the value that starts after any white space. True when it is
  // complete (a scalar, or a container closed at once); false when a
  // container was entered whose first element or member value comes next.
  bool check_scalar_or_open(std::string& open) {
    const char c = peek_after_white_space("EOF while parsing a value");
    switch (c) {
      case 'n':
        ++pos_;
        check_ident("ull");
        return true;
      case 't':
        ++pos_;
        check_ident("rue");
        return true;
      case 'f':
        ++pos_;
        check_ident("alse");
        return true;
      case '"':
        ++pos_;
        read_string(nullptr);
        return true;
      case '[':
        enter_nesting(open, '[');
        if (!skip_white_space()) fail_peek("EOF while parsing a list");
        if (text_[pos_] != ']') return false;
        ++pos_;
        open.pop_back();
        return true;
      case '{':
        enter_nesting(open, '{');
        if (!skip_white_space()) fail_peek("EOF while parsing an object");
        if (text_[pos_] == '}') {
          ++pos_;
          open.pop_back();
          return true;
        }
        check_member_key();
        return false;
      default:
        if (c == '-' || is_digit(c)) {
          StrictJsonNumber ignored;
          read_number(ignored);
          return true;
        }
        fail_peek("expected value");
    }
  }

  // After an element or a member value of the innermost open container:
  // true when the container closes here (it is then a complete value of its
  // own), false when a comma leads to the next element or member value.
  bool close_or_step(std::string& open) {
    const bool list = open.back() == '[';
    const char closing = list ? ']' : '}';
    if (!skip_white_space()) fail_peek(list ? "EOF while parsing a list" : "EOF while parsing an object");
    const char c = text_[pos_];
    if (c == closing) {
      ++pos_;
      open.pop_back();
      return true;
    }
    if (c != ',') fail_peek(list ? "expected `,` or `]`" : "expected `,` or `}`");
    ++pos_;
    if (!skip_white_space()) fail_peek("EOF while parsing a value");
    if (text_[pos_] == closing) fail_peek("trailing comma");
    if (!list) check_member_key();
    return false;
  }

  // A member's key and its colon, at the key's first byte.
  void check_member_key() {
    if (text_[pos_] != '"') fail_peek("key must be a string");
    ++pos_;
    read_string(nullptr);
    if (!skip_white_space()) fail_peek("EOF while parsing an object");
    if (text_[pos_] != ':') fail_peek("expected `:`");
    ++pos_;
  }

  void read_escape(std::string* out) {
    if (at_end()) fail("EOF while parsing a string");
    const char c = text_[pos_++];
    char plain;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': read_unicode_escape(out); return;
      default: fail("invalid escape");
    }
    if (out != nullptr) out->push_back(plain);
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

  void read_unicode_escape(std::string* out) {
    const uint16_t first = decode_hex_escape();
    if (first >= 0xDC00 && first <= 0xDFFF) fail("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) {
      if (out != nullptr) append_utf8(*out, first);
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
    if (out != nullptr) {
      append_utf8(*out, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
    }
  }

  void consume_digits() {
    while (!at_end() && is_digit(text_[pos_])) ++pos_;
  }

  static bool store_integer(std::string_view literal, bool negative, StrictJsonNumber& number) {
    const std::string_view digits = negative ? literal.substr(1) : literal;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    if (!negative) {
      number.kind = StrictJsonNumber::Kind::kUnsigned;
      number.unsigned_value = magnitude;
      return true;
    }
    // "-0" and magnitudes beyond the signed range read as floating point.
    constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
    if (magnitude == 0 || magnitude > kMinMagnitude) return false;
    number.kind = StrictJsonNumber::Kind::kSigned;
    number.signed_value = magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                     : -static_cast<int64_t>(magnitude);
    return true;
  }

  // Locale-independent; a value too large for a double is an error, one too
  // small becomes zero.
  double read_double(std::string_view literal) const {
    double result = 0;
    const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), result);
    if (error == std::errc()) return result;
    if (leading_digit_power(literal) > 0) fail("number out of range");
    return literal.front() == '-' ? -0.0 : 0.0;
  }

  // About the power of ten of the literal's first significant digit
  // ("150" gives 3, "0.02" gives -1), with the exponent added; saturated so
  // that an exponent of any length stays in range. Zero when every digit is
  // zero. Only its sign is used: a literal that no double can hold is too
  // large when it is positive and too small otherwise.
  static int64_t leading_digit_power(std::string_view literal) {
    constexpr int64_t kSaturated = int64_t{1} << 40;
    const auto saturate = [](size_t count) {
      return static_cast<int64_t>(std::min<size_t>(count, kSaturated));
    };
    if (literal.front() == '-') literal.remove_prefix(1);
    const size_t exponent_at = std::min(literal.find_first_of("eE"), literal.size());
    const std::string_view significand = literal.substr(0, exponent_at);
    const size_t point = std::min(significand.find('.'), significand.size());
    int64_t power = 0;
    if (significand.substr(0, point) != "0") {
      power = saturate(point);  // no leading zeros before the point in JSON
    } else {
      const std::string_view fraction = significand.substr(std::min(point + 1, significand.size()));
      const size_t zeros = fraction.find_first_not_of('0');
      if (zeros == std::string_view::npos) return 0;
      power = -saturate(zeros);
    }
    std::string_view exponent_text = literal.substr(std::min(exponent_at + 1, literal.size()));
    const bool negative_exponent = !exponent_text.empty() && exponent_text.front() == '-';
    if (!exponent_text.empty() && (exponent_text.front() == '-' || exponent_text.front() == '+')) {
      exponent_text.remove_prefix(1);
    }
    int64_t exponent = 0;
    for (char digit : exponent_text) exponent = std::min(exponent * 10 + (digit - '0'), kSaturated);
    return negative_exponent ? power - exponent : power + exponent;
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t max_depth_;
};

// One past the closing quote of the checked string whose content starts at
// `pos`: the first quote not escaped by an odd run of backslashes.
size_t skip_checked_string(std::string_view text, size_t pos) {
  for (;;) {
    const auto* quote =
        static_cast<const char*>(std::memchr(text.data() + pos, '"', text.size() - pos));
    const size_t at = static_cast<size_t>(quote - text.data());
    size_t backslashes = 0;
    while (text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at + 1;
    pos = at + 1;
  }
}

// One past the checked value whose first byte is at `pos`.
size_t skip_checked_value(std::string_view text, size_t pos) {
  switch (text[pos]) {
    case '"': return skip_checked_string(text, pos + 1);
    case 'n':
    case 't': return pos + 4;
    case 'f': return pos + 5;
    case '[':
    case '{': {
      int depth = 0;
      for (;;) {
        const char c = text[pos++];
        if (c == '"') {
          pos = skip_checked_string(text, pos);
        } else if (c == '[' || c == '{') {
          ++depth;
        } else if ((c == ']' || c == '}') && --depth == 0) {
          return pos;
        }
      }
    }
    default:
      while (pos < text.size() && (is_digit(text[pos]) || text[pos] == '-' || text[pos] == '+' ||
                                   text[pos] == '.' || text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
      }
      return pos;
  }
}

Kind kind_of(char first) {
  switch (first) {
    case 'n': return Kind::kNull;
    case 't':
    case 'f': return Kind::kBool;
    case '"': return Kind::kString;
    case '[': return Kind::kArray;
    case '{': return Kind::kObject;
    default: return Kind::kNumber;
  }
}

}  // namespace

StrictJsonValue StrictJsonValue::at(std::string_view document, size_t begin) {
  StrictJsonValue value;
  value.document = document;
  value.kind = kind_of(document[begin]);
  value.begin = begin;
  value.end = skip_checked_value(document, begin);
  return value;
}

bool StrictJsonValue::boolean() const { return document[begin] == 't'; }

std::string StrictJsonValue::string() const {
  const std::string_view content = document.substr(begin + 1, end - begin - 2);
  if (content.find('\\') == std::string_view::npos) return std::string(content);
  std::string out;
  Reader(document, begin + 1).read_string(&out);
  return out;
}

StrictJsonNumber StrictJsonValue::number() const {
  StrictJsonNumber number;
  Reader(document, begin).read_number(number);
  return number;
}

StrictJsonMembers::StrictJsonMembers(const StrictJsonValue& object)
    : object_(object), pos_(object.begin + 1) {}

const StrictJsonMember* StrictJsonMembers::next() {
  const std::string_view text = object_.document;
  for (;;) {
    pos_ = skip_white_space(text, pos_);
    if (text[pos_] == ',') pos_ = skip_white_space(text, pos_ + 1);
    if (text[pos_] == '}') return nullptr;
    const size_t key_begin = pos_ + 1;
    pos_ = skip_checked_string(text, key_begin);
    current_.key_end = pos_;
    const std::string_view raw_key = text.substr(key_begin, pos_ - 1 - key_begin);
    if (raw_key.find('\\') == std::string_view::npos) {
      current_.key = raw_key;
    } else {
      key_buffer_.clear();
      Reader(text, key_begin).read_string(&key_buffer_);
      current_.key = key_buffer_;
    }
    pos_ = skip_white_space(text, pos_) + 1;  // the colon
    current_.value = StrictJsonValue::at(text, skip_white_space(text, pos_));
    pos_ = current_.value.end;
    if (object_.hidden_key && current_.key == *object_.hidden_key) continue;
    return &current_;
  }
}

StrictJsonItems::StrictJsonItems(const StrictJsonValue& array)
    : array_(array), pos_(array.begin + 1) {
  if (array_.first_item_hidden) next();
}

const StrictJsonValue* StrictJsonItems::next() {
  const std::string_view text = array_.document;
  pos_ = skip_white_space(text, pos_);
  if (text[pos_] == ',') pos_ = skip_white_space(text, pos_ + 1);
  if (text[pos_] == ']') return nullptr;
  current_ = StrictJsonValue::at(text, pos_);
  pos_ = current_.end;
  return &current_;
}

size_t strict_json_member_count(const StrictJsonValue& object) {
  StrictJsonMembers members(object);
  size_t count = 0;
  while (members.next() != nullptr) ++count;
  return count;
}

size_t strict_json_item_count(const StrictJsonValue& array) {
  StrictJsonItems items(array);
  size_t count = 0;
  while (items.next() != nullptr) ++count;
  return count;
}

std::string strict_json_error_at(std::string_view message, std::string_view text, size_t at) {
  at = std::min(at, text.size());
  const LinePosition position = line_position(text, at);
  return std::string(message) + " at line " + std::to_string(position.line) + " column " +
         std::to_string(at - position.line_start);
}

Result<StrictJsonValue> check_strict_json_value(std::string_view text, size_t from,
                                                size_t max_depth) {
  Reader reader(text, from, max_depth);
  try {
    const size_t begin = reader.check_value();
    StrictJsonValue value;
    value.document = text;
    value.kind = kind_of(text[begin]);
    value.begin = begin;
    value.end = reader.position();
    return value;
  } catch (SyntaxError& error) {
    return Error{ErrorCode::kInvalidInput, std::move(error.text)};
  }
}

std::string strict_json_trailing_error(std::string_view text, size_t from) {
  from = skip_white_space(text, from);
  if (from >= text.size()) return {};
  return strict_json_error_at("trailing characters", text, from + 1);
}

Result<StrictJsonValue> parse_strict_json(std::string_view text, size_t max_depth) {
  Result<StrictJsonValue> value = check_strict_json_value(text, 0, max_depth);
  if (!value) return value;
  std::string trailing = strict_json_trailing_error(text, value->end);
  if (!trailing.empty()) return Error{ErrorCode::kInvalidInput, std::move(trailing)};
  return value;
}

}  // namespace tovimera
