// The strict JSON reader. Replies of the account service, the offline bundle
// manifest and update manifests are read with serde-style rules: a
// byte-order mark is not skipped, a repeated key is kept (so a record can
// refuse it), text after the value fails, nesting is limited, and every
// error names its place as " at line L column C". nlohmann skips a BOM and
// merges repeated keys, so it never reads these documents.
//
// The reader builds a tree that keeps every object member in document order
// together with byte offsets; typed reading of records on top of the tree
// lives in strict_json_decode.h.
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
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

// More nested arrays and objects than this (the outermost counted) fail
// with "recursion limit exceeded".
inline constexpr int kStrictJsonMaxDepth = 127;

struct StrictJsonMember;

// One value of the tree. Offsets are byte indexes into the document text.
struct StrictJsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  // How a number literal reads: a non-negative integer that fits 64 bits is
  // unsigned, a negative one that fits is signed, everything else (fraction,
  // exponent, too large, "-0") is floating point.
  enum class NumberKind { kUnsigned, kSigned, kFloat };

  Kind kind = Kind::kNull;
  bool boolean = false;
  NumberKind number_kind = NumberKind::kUnsigned;
  uint64_t unsigned_value = 0;
  int64_t signed_value = 0;
  double float_value = 0;
  std::string text;                        // a string, unescaped
  std::vector<StrictJsonValue> items;      // an array's elements
  std::vector<StrictJsonMember> members;   // an object's members, repeats kept
  size_t begin = 0;                        // first byte of the value
  size_t end = 0;                          // one past its last byte

  bool is_null() const { return kind == Kind::kNull; }
  bool is_string() const { return kind == Kind::kString; }
  bool is_array() const { return kind == Kind::kArray; }
  bool is_object() const { return kind == Kind::kObject; }
};

struct StrictJsonMember {
  std::string key;
  size_t key_end = 0;  // one past the key's closing quote
  StrictJsonValue value;
};

// A read value and the text it came from, which error positions refer to.
struct StrictJsonDocument {
  std::string text;
  StrictJsonValue root;
};

// Reads the one JSON value at the front of `text` (white space before it
// skipped). `*value_end` is the index after the value; what follows is the
// caller's to check (see strict_json_trailing_error). The error text
// carries its position.
Result<StrictJsonValue> parse_strict_json_value(std::string_view text, size_t* value_end);

// Reads a whole document: one value, then only white space.
Result<StrictJsonDocument> parse_strict_json(std::string_view text);

// "trailing characters at line L column C" when anything but white space
// (space, tab, line feed, carriage return) follows index `from`; else empty.
std::string strict_json_trailing_error(std::string_view text, size_t from);

// `message` + " at line L column C" for the reader's position index `at`
// (the number of bytes consumed; the column is the count of bytes between
// the line's start and `at`).
std::string strict_json_error_at(std::string_view message, std::string_view text, size_t at);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_STRICT_JSON_H_
