/*
 * Turns checked strict JSON views into typed values and serde-style error texts. Each read_json
 * overload checks the value's kind, reads its content through StrictJsonValue, and on failure
 * returns a JsonReadError placed as serde places it: after a scalar, at the start of a container,
 * or, for an error inside a list or record, where the reader stands after leaving that container.
 * Buffered content, the rest of an internally tagged enum, gets no position of its own; the
 * nearest unbuffered enclosing reader fills it in through place_in_array or place_in_object.
 * json_read_error_text then appends line and column to every placed error.
 */
#include "common/strict_json_decode.h"

#include <charconv>
#include <limits>

#include "common/decimal_text.h"

namespace tovimera {
namespace {

using Kind = StrictJsonValue::Kind;
using NumberKind = StrictJsonNumber::Kind;

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the first index at or after `from` that is not JSON white space, or text.size() when
// only white space remains.
size_t skip_white_space(std::string_view text, size_t from) {
  while (from < text.size() && is_json_white_space(text[from])) ++from;
  return from;
}

// A string as Rust's debug form shows it: quoted, with quotes, backslashes
// and control characters escaped.
std::string debug_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          const auto r = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(c), 16);
          out += "\\u{" + std::string(hex, r.ptr) + "}";
        } else {
          // Bytes from 0x80 up are copied unchanged, so UTF-8 text stays as written.
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

// Where serde places an error about a whole value: after a scalar it has
// consumed, before an array or object it has only looked at.
std::optional<size_t> value_error_position(const JsonIn& in) {
  // Buffered values give no position here; the enclosing list or record places the error later.
  if (in.buffered) return {};
  const bool container = in.value.is_array() || in.value.is_object();
  // For `5` at bytes 10..11 the error sits at 11; for `[1]` at bytes 10..13 it sits at 10.
  return container ? in.value.begin : in.value.end;
}

// Like value_error_position but with an index chosen by the caller, still withheld for buffered
// content.
std::optional<size_t> placed(const JsonIn& in, size_t at) {
  if (in.buffered) return {};
  return at;
}

std::string one_of(std::span<const std::string_view> names) {
  auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  // With no names the text says so instead of listing nothing; two names are joined by "or", three
  // or more by commas after "expected one of".
  if (names.empty()) return "there are no variants";
  if (names.size() == 1) return "expected " + quoted(names[0]);
  if (names.size() == 2) return "expected " + quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "expected one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

// Looks `name` up among the variants; fails with "unknown variant".
JsonReadStatus find_variant(std::string_view name, std::span<const std::string_view> names,
                            size_t* index, std::optional<size_t> at) {
  // Linear search in declaration order; the first equal name gives the index.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      *index = i;
      return {};
    }
  }
  return JsonReadError{"unknown variant `" + std::string(name) + "`, " + one_of(names), at};
}

template <typename T>
JsonReadStatus read_integer(const JsonIn& in, T& out, std::string_view type_name) {
  // Only integer literals qualify: a float literal such as 5.0 is a type error, while an integer
  // outside T's range falls through to a value error at the end.
  if (in.value.kind != Kind::kNumber) return json_invalid_type(in, type_name);
  const StrictJsonNumber v = in.value.number();
  if (v.kind == NumberKind::kFloat) return json_invalid_type(in, type_name);
  if (v.kind == NumberKind::kUnsigned) {
    // The bound is compared in 64 bits, so for u8 the literal 255 passes and 256 fails with
    // "invalid value: integer `256`, expected u8".
    if (v.unsigned_value <= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
      out = static_cast<T>(v.unsigned_value);
      return {};
    }
  } else if constexpr (std::is_signed_v<T>) {
    if (v.signed_value >= std::numeric_limits<T>::min()) {
      out = static_cast<T>(v.signed_value);
      return {};
    }
  }
  return json_invalid_value(in, type_name);
}

// Missing and duplicate field errors start without a position; the record reader places them.
JsonReadError missing_field(std::string_view name) {
  return JsonReadError{"missing field `" + std::string(name) + "`", {}};
}

JsonReadError duplicate_field(std::string_view name) {
  return JsonReadError{"duplicate field `" + std::string(name) + "`", {}};
}

std::string elements_text(size_t count) {
  return std::to_string(count) + (count == 1 ? " element" : " elements");
}

// Each member's key is matched against the fields by linear search; keys that match no field are
// skipped and their values never read.
JsonReadStatus read_record_object(const JsonIn& in, const std::vector<JsonField>& fields) {
  std::vector<bool> seen(fields.size(), false);
  StrictJsonMembers members(in.value);
  while (const StrictJsonMember* member = members.next()) {
    size_t i = 0;
    while (i < fields.size() && fields[i].name != member->key) ++i;
    if (i == fields.size()) continue;
    // A repeated field fails even if its first value was null; the error is placed by skipping
    // white space from just past the key, which usually stops at its colon.
    if (seen[i]) {
      JsonReadError error = duplicate_field(member->key);
      strict_json_detail::place_in_object(in, error, member->key_end);
      return error;
    }
    seen[i] = true;
    // A field's error keeps an inner position if it has one; otherwise it lands after the value
    // and any closing brace that follows.
    if (JsonReadStatus read = fields[i].read(in.at(member->value)); !read) {
      strict_json_detail::place_in_object(in, read.error(), member->value.end);
      return read;
    }
  }
  // Required fields are checked only after all members, in declaration order; kNothing and
  // kDefault fields may be absent.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (seen[i] || fields[i].when_absent != JsonField::WhenAbsent::kMissing) continue;
    JsonReadError error = missing_field(fields[i].name);
    // in.value.end - 1 is the closing brace, so the error lands just past it.
    strict_json_detail::place_in_object(in, error, in.value.end - 1);
    return error;
  }
  return {};
}

JsonReadStatus read_record_array(const JsonIn& in, std::string_view record_name,
                                 const std::vector<JsonField>& fields) {
  // Elements fill fields by position. With three fields and the array [1], field 1 (if not
  // kDefault) fails with "invalid length 1, expected struct X with 3 elements"; an optional field
  // still needs its place.
  StrictJsonItems items(in.value);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (const StrictJsonValue* item = items.next()) {
      if (JsonReadStatus read = fields[i].read(in.at(*item)); !read) {
        strict_json_detail::place_in_array(in, read.error(), item->end);
        return read;
      }
      continue;
    }
    // A kDefault field without an element is skipped, but any later field that is not kDefault
    // still fails.
    if (fields[i].when_absent == JsonField::WhenAbsent::kDefault) continue;
    JsonReadError error{"invalid length " + std::to_string(i) + ", expected " +
                            std::string(record_name) + " with " + elements_text(fields.size()),
                        {}};
    strict_json_detail::place_in_array(in, error, in.value.end - 1);
    return error;
  }
  const StrictJsonValue* surplus = items.next();
  if (surplus == nullptr) return {};
  // Buffered content reports the count strict_json_item_count gives for the view against the field
  // count; unbuffered, the error lands one byte into the first surplus element.
  if (in.buffered) {
    return JsonReadError{"invalid length " + std::to_string(strict_json_item_count(in.value)) +
                             ", expected " + elements_text(fields.size()) + " in sequence",
                         {}};
  }
  return JsonReadError{"trailing characters", surplus->begin + 1};
}

JsonReadStatus read_tag(const JsonIn& tag, std::span<const std::string_view> variant_names,
                        size_t* variant) {
  // The tag must be a string naming one of the variants; its errors are placed at the tag value
  // itself.
  if (!tag.value.is_string()) return json_invalid_type(tag, "variant identifier");
  return find_variant(tag.value.string(), variant_names, variant, value_error_position(tag));
}

}  // namespace

namespace strict_json_detail {

// serde leaves an array after a failed element by skipping white space and
// taking one "]" or one "," (with the white space after it).
size_t position_after_array_error(std::string_view text, size_t from) {
  // For an element ending just before `, 2]` the position lands on the `2`; before `]` it lands
  // just past the bracket.
  size_t at = skip_white_space(text, from);
  if (at < text.size() && text[at] == ']') return at + 1;
  if (at < text.size() && text[at] == ',') return skip_white_space(text, at + 1);
  return at;
}

// ... and an object by skipping white space and taking one "}".
size_t position_after_object_error(std::string_view text, size_t from) {
  size_t at = skip_white_space(text, from);
  if (at < text.size() && text[at] == '}') return at + 1;
  return at;
}

void place_in_array(const JsonIn& in, JsonReadError& error, size_t from) {
  // A position already set by an inner reader is kept; a buffered container leaves it unset for
  // its own enclosing reader.
  if (!error.at && !in.buffered) error.at = position_after_array_error(in.text(), from);
}

void place_in_object(const JsonIn& in, JsonReadError& error, size_t from) {
  if (!error.at && !in.buffered) error.at = position_after_object_error(in.text(), from);
}

}  // namespace strict_json_detail

// Numbers are named by their literal kind, so 5.0 is floating point although whole; floats are
// formatted by serde_float_text.
std::string json_found_text(const StrictJsonValue& value) {
  switch (value.kind) {
    case Kind::kNull: return "null";
    case Kind::kBool: return value.boolean() ? "boolean `true`" : "boolean `false`";
    case Kind::kString: return "string " + debug_string(value.string());
    case Kind::kArray: return "sequence";
    case Kind::kObject: return "map";
    case Kind::kNumber: break;
  }
  const StrictJsonNumber number = value.number();
  switch (number.kind) {
    case NumberKind::kUnsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
    case NumberKind::kSigned: return "integer `" + std::to_string(number.signed_value) + "`";
    case NumberKind::kFloat: break;
  }
  return "floating point `" + serde_float_text(number.float_value) + "`";
}

JsonReadError json_invalid_type(const JsonIn& in, std::string_view expected) {
  return JsonReadError{
      "invalid type: " + json_found_text(in.value) + ", expected " + std::string(expected),
      value_error_position(in)};
}

JsonReadError json_invalid_value(const JsonIn& in, std::string_view expected) {
  return JsonReadError{
      "invalid value: " + json_found_text(in.value) + ", expected " + std::string(expected),
      value_error_position(in)};
}

JsonReadStatus read_json(const JsonIn& in, std::string& out) {
  if (!in.value.is_string()) return json_invalid_type(in, "a string");
  out = in.value.string();
  return {};
}

JsonReadStatus read_json(const JsonIn& in, bool& out) {
  if (in.value.kind != Kind::kBool) return json_invalid_type(in, "a boolean");
  out = in.value.boolean();
  return {};
}

// Every number kind is accepted and converted to double.
JsonReadStatus read_json(const JsonIn& in, double& out) {
  if (in.value.kind != Kind::kNumber) return json_invalid_type(in, "f64");
  const StrictJsonNumber v = in.value.number();
  switch (v.kind) {
    case NumberKind::kUnsigned: out = static_cast<double>(v.unsigned_value); break;
    case NumberKind::kSigned: out = static_cast<double>(v.signed_value); break;
    case NumberKind::kFloat: out = v.float_value; break;
  }
  return {};
}

JsonReadStatus read_json(const JsonIn& in, int64_t& out) { return read_integer(in, out, "i64"); }
JsonReadStatus read_json(const JsonIn& in, int32_t& out) { return read_integer(in, out, "i32"); }
JsonReadStatus read_json(const JsonIn& in, uint64_t& out) { return read_integer(in, out, "u64"); }
JsonReadStatus read_json(const JsonIn& in, uint32_t& out) { return read_integer(in, out, "u32"); }
JsonReadStatus read_json(const JsonIn& in, uint16_t& out) { return read_integer(in, out, "u16"); }
JsonReadStatus read_json(const JsonIn& in, uint8_t& out) { return read_integer(in, out, "u8"); }

JsonReadStatus read_json_record(const JsonIn& in, std::string_view record_name,
                                const std::vector<JsonField>& fields) {
  // A record may be an object keyed by field name or an array of field values in order; any other
  // kind is a type error naming the record.
  if (in.value.is_object()) return read_record_object(in, fields);
  if (in.value.is_array()) return read_record_array(in, record_name, fields);
  return json_invalid_type(in, record_name);
}

JsonReadStatus read_json_unit_variant(const JsonIn& in, std::span<const std::string_view> names,
                                      size_t* index) {
  const StrictJsonValue& v = in.value;
  // The string form is tried first and is the same buffered or not.
  if (v.is_string()) return find_variant(v.string(), names, index, value_error_position(in));
  // Buffered content is judged by shape alone: a non-object is a type error, and an object with
  // other than one member is an invalid value without position.
  if (in.buffered) {
    if (!v.is_object()) return json_invalid_type(in, "string or map");
    if (strict_json_member_count(v) != 1) {
      return JsonReadError{"invalid value: map, expected map with a single key", {}};
    }
  }
  // Unbuffered, any non-string non-object fails "expected value" one byte into it.
  if (!v.is_object()) return JsonReadError{"expected value", placed(in, v.begin + 1)};
  // The object form: the variant as the only key, null as its value.
  StrictJsonMembers members(v);
  const StrictJsonMember* member = members.next();
  // An empty object fails at its end, just past the closing brace.
  if (member == nullptr) return JsonReadError{"expected value", placed(in, v.end)};
  JsonReadStatus found = find_variant(member->key, names, index, placed(in, member->key_end));
  if (!found) return found;
  // The single member's value must be null, as in {"pending":null}.
  if (!member->value.is_null()) return json_invalid_type(in.at(member->value), "unit");
  const size_t value_end = member->value.end;
  if (members.next() != nullptr) {
    // A second member fails where the text after the first value starts, usually its comma.
    return JsonReadError{"expected value", placed(in, skip_white_space(in.text(), value_end))};
  }
  return {};
}

JsonReadStatus read_json_tagged_enum(
    const JsonIn& in, std::string_view enum_name, std::string_view tag_key,
    std::span<const std::string_view> variant_names,
    const std::function<JsonReadStatus(size_t variant, const JsonIn& rest)>& read_variant) {
  const StrictJsonValue& v = in.value;
  // The rest is the same text with the tag hidden: nothing is copied.
  StrictJsonValue rest = v;
  size_t variant = 0;
  if (v.is_object()) {
    // The rest view hides the tag key, so the variant reader never sees the tag member.
    rest.hidden_key = tag_key;
    bool tag_seen = false;
    StrictJsonMembers members(v);
    // Every member is scanned, so the tag may stand anywhere and a repeated tag fails even after a
    // valid one.
    while (const StrictJsonMember* member = members.next()) {
      if (member->key != tag_key) continue;
      if (tag_seen) {
        JsonReadError error = duplicate_field(tag_key);
        strict_json_detail::place_in_object(in, error, member->key_end);
        return error;
      }
      tag_seen = true;
      if (JsonReadStatus read = read_tag(in.at(member->value), variant_names, &variant); !read) {
        return read;
      }
    }
    if (!tag_seen) {
      JsonReadError error = missing_field(tag_key);
      strict_json_detail::place_in_object(in, error, v.end - 1);
      return error;
    }
  } else if (v.is_array()) {
    // In the array form the first element is the tag and the rest view skips it.
    rest.first_item_hidden = true;
    StrictJsonItems items(v);
    const StrictJsonValue* tag = items.next();
    // An empty array has no tag and fails with missing field, placed past its closing bracket.
    if (tag == nullptr) {
      JsonReadError error = missing_field(tag_key);
      strict_json_detail::place_in_array(in, error, v.end - 1);
      return error;
    }
    if (JsonReadStatus read = read_tag(in.at(*tag), variant_names, &variant); !read) return read;
  } else {
    return json_invalid_type(in, enum_name);
  }
  // The variant reads buffered content: its errors get their position from
  // the list or record that holds this value.
  return read_variant(variant, JsonIn{rest, true});
}

std::string json_read_error_text(const JsonReadError& error, std::string_view text) {
  // Errors that were never placed are returned as their bare message.
  if (!error.at) return error.message;
  return strict_json_error_at(error.message, text, *error.at);
}

}  // namespace tovimera
