// The strict JSON reader. Replies of the account service, the offline bundle
// manifest and update manifests are read with serde-style rules: a
// byte-order mark is not skipped, a repeated key is kept (so a record can
// refuse it), text after the value fails, nesting is limited, and every
// error names its place as " at line L column C". nlohmann skips a BOM and
// merges repeated keys, so it never reads these documents.
//
// Reading is in two steps so that memory stays small whatever a document
// holds. First the whole value is checked for syntax without building
// anything. Then typed reading (strict_json_decode.h) walks the checked text
// through views: a StrictJsonValue is a kind and a byte range, strings and
// numbers are read out only when a record asks for them, and members a
// record ignores are stepped over without being read at all.
//
// Error texts (the message, then " at line L column C"):
//   "EOF while parsing a value", "EOF while parsing a list",
//   "EOF while parsing an object", "EOF while parsing a string",
//   "expected value", "expected ident", "expected `:`",
//   "expected `,` or `]`", "expected `,` or `}`", "key must be a string",
//   "trailing comma", "trailing characters", "invalid number",
//   "number out of range", "invalid escape", "invalid unicode code point",
//   "control character (\u0000-\u001F) found while parsing a string",
//   "unexpected end of hex escape", "lone leading surrogate in hex escape",
//   "recursion limit exceeded".
// Lines count from 1; the column is the byte count within the line, so a
// document that starts with a BOM fails "expected value at line 1 column 1".
#ifndef TOVIMERA_COMMON_STRICT_JSON_H_
#define TOVIMERA_COMMON_STRICT_JSON_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// More nested arrays and objects than this (the outermost counted) fail
// with "recursion limit exceeded".
inline constexpr int kStrictJsonMaxDepth = 127;
// For a message whose members are each read later with the limit above:
// checking never recurses, so any nesting costs only memory.
inline constexpr size_t kStrictJsonNoDepthLimit = SIZE_MAX;

// A number literal as read: a non-negative integer that fits 64 bits is
// unsigned, a negative one that fits is signed, everything else (fraction,
// exponent, too large, "-0") is floating point.
struct StrictJsonNumber {
  enum class Kind { kUnsigned, kSigned, kFloat };
  Kind kind = Kind::kUnsigned;
  uint64_t unsigned_value = 0;
  int64_t signed_value = 0;
  double float_value = 0;
};

// One value of a checked document: its kind and where it lies. Only valid
// while the document text lives; every reading below assumes the text passed
// the check.
struct StrictJsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  std::string_view document;
  Kind kind = Kind::kNull;
  size_t begin = 0;  // first byte of the value
  size_t end = 0;    // one past its last byte
  // The rest of an internally tagged value hides its tag: the members with
  // this key of an object, or the first element of an array.
  std::optional<std::string_view> hidden_key;
  bool first_item_hidden = false;

  // The value whose first byte is at `begin` in a checked document.
  static StrictJsonValue at(std::string_view document, size_t begin);

  bool is_null() const { return kind == Kind::kNull; }
  bool is_string() const { return kind == Kind::kString; }
  bool is_array() const { return kind == Kind::kArray; }
  bool is_object() const { return kind == Kind::kObject; }

  bool boolean() const;             // a kBool value
  std::string string() const;       // a kString value, unescaped
  StrictJsonNumber number() const;  // a kNumber value
  std::string_view source() const { return document.substr(begin, end - begin); }
};

// One member of an object. `key` is unescaped and valid until the next step.
struct StrictJsonMember {
  std::string_view key;
  size_t key_end = 0;  // one past the key's closing quote
  StrictJsonValue value;
};

// The members of an object in document order, repeats kept.
class StrictJsonMembers {
 public:
  explicit StrictJsonMembers(const StrictJsonValue& object);
  // The next member, or null after the last.
  const StrictJsonMember* next();

 private:
  StrictJsonValue object_;
  size_t pos_;
  std::string key_buffer_;  // only for keys written with escapes
  StrictJsonMember current_;
};

// The elements of an array in order.
class StrictJsonItems {
 public:
  explicit StrictJsonItems(const StrictJsonValue& array);
  // The next element, or null after the last.
  const StrictJsonValue* next();

 private:
  StrictJsonValue array_;
  size_t pos_;
  StrictJsonValue current_;
};

size_t strict_json_member_count(const StrictJsonValue& object);
size_t strict_json_item_count(const StrictJsonValue& array);

// Checks the one JSON value at index `from` of `text` (white space before it
// skipped) and gives its view; what follows the value is the caller's to
// check (see strict_json_trailing_error). The error text carries its
// position in the whole of `text`, and nesting counts from this value.
Result<StrictJsonValue> check_strict_json_value(std::string_view text, size_t from = 0,
                                                size_t max_depth = kStrictJsonMaxDepth);

// Checks a whole document: one value, then only white space.
Result<StrictJsonValue> parse_strict_json(std::string_view text,
                                          size_t max_depth = kStrictJsonMaxDepth);

// "trailing characters at line L column C" when anything but white space
// (space, tab, line feed, carriage return) follows index `from`; else empty.
std::string strict_json_trailing_error(std::string_view text, size_t from);

// `message` + " at line L column C" for the reader's position index `at`
// (the number of bytes consumed; the column is the count of bytes between
// the line's start and `at`).
std::string strict_json_error_at(std::string_view message, std::string_view text, size_t at);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_STRICT_JSON_H_
