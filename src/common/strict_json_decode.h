// Typed reading of records from the strict JSON tree, with the serde-style
// texts that callers pass on unchanged:
//
//   missing field `x`                      a required field is absent
//   duplicate field `x`                    a field's key occurs twice
//   invalid type: <found>, expected <what>
//   invalid value: integer `256`, expected u8
//   invalid length 5, expected struct X with 6 elements
//   unknown variant `v`, expected `a` or `b`
//   unknown variant `v`, expected one of `a`, `b`, `c`
//   trailing characters                    text after the value or surplus
//                                          elements of a record array
//
// each followed by " at line L column C". <found> reads "null",
// "boolean `true`", "integer `5`", "floating point `5.0`", "string \"x\"",
// "sequence" or "map"; <what> reads "a string", "a boolean", "i64", "u8",
// "u64", "f64", "a sequence", "a map", "struct X" (the record's name as the
// caller gives it), "variant identifier" or "unit".
//
// Reading rules, the same for every record:
//   - A record is an object whose keys are matched exactly; keys that name no
//     field are skipped with their values. A field's key given twice fails,
//     also when the first value was null. When the object ends, the first
//     absent required field in declaration order is reported.
//   - A record may also be an array of its field values in declaration
//     order. Too few values fail with "invalid length"; an optional field
//     still needs its place (null), a defaulted one at the end may be left
//     out; surplus values fail with "trailing characters".
//   - Optional fields (std::optional) take null or absence as nothing.
//   - Integers must be integer literals within the type's range: 5.0 and
//     1e3 are floating point and never integers. f64 takes any number.
//     Texts take strings only, flags only true and false.
//   - Unit enumerations read a string naming a variant, or an object with
//     the variant as its single key and null as its value ({"pending":null}).
//   - Internally tagged enumerations (read_json_tagged_enum) buffer the
//     whole object, so the tag key may stand anywhere. Errors inside the
//     buffered variant carry the position of the enclosing list or record,
//     as serde places them.
//
// Unlike a streaming reader, the whole value is checked before it is typed,
// so a syntax error anywhere in the value is reported before a type error
// that stands earlier in the text. Typing reads from the checked text: keys
// that name no field are stepped over unread, and nothing but the records
// themselves is built.
//
// Use: give each record a `read_json(const JsonIn&, Record&)` overload in
// namespace tovimera built on read_json_record, then call
// read_strict_json<Record>(text).
#ifndef TOVIMERA_COMMON_STRICT_JSON_DECODE_H_
#define TOVIMERA_COMMON_STRICT_JSON_DECODE_H_

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/result.h"
#include "common/strict_json.h"

namespace tovimera {

// A reading failure. `at` is the reader's position index; it is unknown
// while the value sits in buffered content, and the enclosing list or
// record fills it in.
struct JsonReadError {
  std::string message;
  std::optional<size_t> at;
};
// The outcome of reading one value. True on success, as a Status is; a
// failure holds its JsonReadError, which an enclosing reader may still place.
class [[nodiscard]] JsonReadStatus {
 public:
  JsonReadStatus() = default;
  JsonReadStatus(JsonReadError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Asking a successful read for its error is a programming error.
  JsonReadError& error() {
    assert(error_.has_value());
    return *error_;
  }
  const JsonReadError& error() const {
    assert(error_.has_value());
    return *error_;
  }

 private:
  std::optional<JsonReadError> error_;
};

// The value being read (which knows its document) and whether it was
// buffered (then errors carry no position of their own).
struct JsonIn {
  StrictJsonValue value;
  bool buffered = false;

  std::string_view text() const { return value.document; }
  JsonIn at(const StrictJsonValue& child) const { return JsonIn{child, buffered}; }
};

// "invalid type: <found>, expected <expected>" placed as serde places it.
JsonReadError json_invalid_type(const JsonIn& in, std::string_view expected);
// "invalid value: <found>, expected <expected>".
JsonReadError json_invalid_value(const JsonIn& in, std::string_view expected);
// How serde names a found value: "null", "integer `5`", "string \"x\"", ...
std::string json_found_text(const StrictJsonValue& value);

// ---- Plain values ----------------------------------------------------------

JsonReadStatus read_json(const JsonIn& in, std::string& out);
JsonReadStatus read_json(const JsonIn& in, bool& out);
JsonReadStatus read_json(const JsonIn& in, double& out);
JsonReadStatus read_json(const JsonIn& in, int64_t& out);
JsonReadStatus read_json(const JsonIn& in, int32_t& out);
JsonReadStatus read_json(const JsonIn& in, uint64_t& out);
JsonReadStatus read_json(const JsonIn& in, uint32_t& out);
JsonReadStatus read_json(const JsonIn& in, uint16_t& out);
JsonReadStatus read_json(const JsonIn& in, uint8_t& out);

// Null gives nothing; anything else is read as T.
template <typename T>
JsonReadStatus read_json(const JsonIn& in, std::optional<T>& out) {
  if (in.value.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (JsonReadStatus read = read_json(in, inner); !read) return read;
  out = std::move(inner);
  return {};
}

namespace strict_json_detail {
// Where an error without a position lands when the enclosing array or object
// is left after element/member value ending at `from`.
size_t position_after_array_error(std::string_view text, size_t from);
size_t position_after_object_error(std::string_view text, size_t from);
void place_in_array(const JsonIn& in, JsonReadError& error, size_t from);
void place_in_object(const JsonIn& in, JsonReadError& error, size_t from);
}  // namespace strict_json_detail

// An array, element by element; the first failing element fails the list.
template <typename T>
JsonReadStatus read_json(const JsonIn& in, std::vector<T>& out) {
  if (!in.value.is_array()) return json_invalid_type(in, "a sequence");
  out.clear();
  StrictJsonItems items(in.value);
  while (const StrictJsonValue* item = items.next()) {
    T element{};
    if (JsonReadStatus read = read_json(in.at(*item), element); !read) {
      strict_json_detail::place_in_array(in, read.error(), item->end);
      return read;
    }
    out.push_back(std::move(element));
  }
  return {};
}

// A free-form object of values; a repeated key keeps its last value.
template <typename T>
JsonReadStatus read_json(const JsonIn& in, std::map<std::string, T>& out) {
  if (!in.value.is_object()) return json_invalid_type(in, "a map");
  out.clear();
  StrictJsonMembers members(in.value);
  while (const StrictJsonMember* member = members.next()) {
    T element{};
    if (JsonReadStatus read = read_json(in.at(member->value), element); !read) {
      strict_json_detail::place_in_object(in, read.error(), member->value.end);
      return read;
    }
    out.insert_or_assign(std::string(member->key), std::move(element));
  }
  return {};
}

// ---- Records ---------------------------------------------------------------

// One field of a record: its key, what its absence means, and how its value
// is read into the record under construction.
struct JsonField {
  enum class WhenAbsent { kMissing, kNothing, kDefault };
  std::string_view name;
  WhenAbsent when_absent = WhenAbsent::kMissing;
  std::function<JsonReadStatus(const JsonIn&)> read;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A field read into `target`: required, unless `target` is a std::optional,
// whose absence gives nothing.
template <typename T>
JsonField json_field(std::string_view name, T& target) {
  return JsonField{name,
                   IsOptional<T>::value ? JsonField::WhenAbsent::kNothing
                                        : JsonField::WhenAbsent::kMissing,
                   [&target](const JsonIn& in) { return read_json(in, target); }};
}

// A field whose absence keeps `target` as it is (its default); null is read
// as a value of T (and so fails for a list).
template <typename T>
JsonField json_field_or_default(std::string_view name, T& target) {
  return JsonField{name, JsonField::WhenAbsent::kDefault,
                   [&target](const JsonIn& in) { return read_json(in, target); }};
}

// Reads a record named `record_name` ("struct GatewayResponse") from an
// object or an array, by the rules at the top of this file.
JsonReadStatus read_json_record(const JsonIn& in, std::string_view record_name,
                                const std::vector<JsonField>& fields);

// ---- Enumerations ----------------------------------------------------------

// Reads a unit enumeration; `*index` is the position of the variant in
// `names` (declaration order, which the error lists).
JsonReadStatus read_json_unit_variant(const JsonIn& in, std::span<const std::string_view> names,
                                      size_t* index);

template <typename E, size_t N>
JsonReadStatus read_json_enum(const JsonIn& in, E& out,
                              const std::pair<std::string_view, E> (&variants)[N]) {
  std::string_view names[N];
  for (size_t i = 0; i < N; ++i) names[i] = variants[i].first;
  size_t index = 0;
  if (JsonReadStatus read = read_json_unit_variant(in, names, &index); !read) return read;
  out = variants[index].second;
  return {};
}

// Reads an internally tagged enumeration named `enum_name` ("internally
// tagged enum AvailableIdentityRaw"): an object whose `tag_key` member names
// the variant, or an array whose first element does. `read_variant` gets the
// variant's index in `variant_names` and the buffered rest (the object
// without the tag, or the remaining elements).
JsonReadStatus read_json_tagged_enum(
    const JsonIn& in, std::string_view enum_name, std::string_view tag_key,
    std::span<const std::string_view> variant_names,
    const std::function<JsonReadStatus(size_t variant, const JsonIn& rest)>& read_variant);

// ---- Whole documents -------------------------------------------------------

// The error's text: the message, then " at line L column C" when placed.
std::string json_read_error_text(const JsonReadError& error, std::string_view text);

// Reads the whole `text` as one T: the value, then nothing but white space.
template <typename T>
Result<T> read_strict_json(std::string_view text) {
  Result<StrictJsonValue> value = check_strict_json_value(text);
  if (!value) return std::move(value).take_error();
  T out{};
  if (JsonReadStatus read = read_json(JsonIn{*value}, out); !read) {
    return Error{ErrorCode::kInvalidInput, json_read_error_text(read.error(), text)};
  }
  std::string trailing = strict_json_trailing_error(text, value->end);
  if (!trailing.empty()) return Error{ErrorCode::kInvalidInput, std::move(trailing)};
  return out;
}

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_STRICT_JSON_DECODE_H_
