/*
 * Writes JSON in one fixed form: object keys sorted by bytes, no white space, strings escaped with
 * a fixed set, and other scalars in the library's dump form. signing_payload removes the top-level
 * "signature" from a copy and writes the rest. As a result, two manifests that differ only in key
 * order or spacing give the same bytes.
 */
#include "updates/canonical_json.h"

#include <algorithm>
#include <vector>

namespace tovimera {
namespace {

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          // This branch holds only bytes 0 to 31, so the sign of `char` does not affect the
          // shifts.
          out += kHex[(c >> 4) & 0x0F];
          out += kHex[c & 0x0F];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_canonical(std::string& out, const Json& value);

void append_object(std::string& out, const Json& object) {
  // The vector holds pointers to the object's own keys rather than copies; they stay valid because
  // the object is not changed here.
  std::vector<const std::string*> keys;
  keys.reserve(object.size());
  for (const auto& [key, member] : object.items()) keys.push_back(&key);
  // std::string compares its bytes as unsigned values, a prefix first.
  std::sort(keys.begin(), keys.end(),
            [](const std::string* a, const std::string* b) { return *a < *b; });
  out += '{';
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    append_string(out, *keys[i]);
    out += ':';
    // Each member is looked up again by key, in sorted order.
    append_canonical(out, object.at(*keys[i]));
  }
  out += '}';
}

void append_canonical(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      append_object(out, value);
      return;
    case Json::value_t::array:
      out += '[';
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        // Array order is kept; each nesting level adds one level of recursion.
        append_canonical(out, value[i]);
      }
      out += ']';
      return;
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:
      // null, booleans and numbers: the writer's own form (shortest
      // round-trip floats, non-finite as null).
      out += value.dump();
  }
}

}  // namespace

Result<std::string> canonical_json(const Json& value) {
  std::string out;
  // Nothing here returns an error, so the result always holds the text.
  append_canonical(out, value);
  return out;
}

Result<std::string> signing_payload(const Json& manifest) {
  if (!manifest.is_object()) return Error{"manifest root must be object"};
  // Working on a copy leaves the caller's manifest with its signature. Only the top-level
  // "signature" member is removed; nested ones stay.
  Json unsigned_manifest = manifest;
  unsigned_manifest.erase("signature");
  return canonical_json(unsigned_manifest);
}

}  // namespace tovimera
