/*
 * Writes an nlohmann JSON value as text in dump's own layout. Kept numbers, which are binary
 * values tagged with the kept-number subtype, are written as their stored bytes. json_text builds
 * a Writer, calls write at level 0 and takes the buffer. write recurses through non-empty objects
 * and arrays, with open, next_item and close placing brackets, commas and line breaks; it hands
 * every other value to dump.
 */
#include "common/json_writer.h"

#include <cstdint>

namespace tovimera {
namespace {

using Json = nlohmann::ordered_json;

// "numb": the subtype that marks a binary value as a kept number.
constexpr std::uint64_t kKeptNumberSubtype = 0x6e756d62;

class Writer {
 public:
  Writer(int indent, Json::error_handler_t on_invalid_utf8)
      : indent_(indent), on_invalid_utf8_(on_invalid_utf8) {}

  void write(const Json& value, int level) {
    // Checked first, so a kept number never reaches dump, which would write a binary value as an
    // object.
    if (const std::optional<std::string_view> kept = kept_json_number_text(value)) {
      out_ += *kept;
    } else if (value.is_object() && !value.empty()) {
      open('{');
      bool first = true;
      for (auto member = value.begin(); member != value.end(); ++member) {
        next_item(first, level + 1);
        // The key goes through dump, so it gets the same escaping and invalid-UTF-8 handling as
        // string values.
        out_ += Json(member.key()).dump(-1, ' ', false, on_invalid_utf8_);
        out_ += indent_ >= 0 ? ": " : ":";
        write(member.value(), level + 1);
      }
      close('}', level);
    } else if (value.is_array() && !value.empty()) {
      open('[');
      bool first = true;
      for (const Json& item : value) {
        next_item(first, level + 1);
        write(item, level + 1);
      }
      close(']', level);
    } else {
      out_ += value.dump(-1, ' ', false, on_invalid_utf8_);
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void open(char bracket) {
    out_ += bracket;
    if (indent_ >= 0) out_ += '\n';
  }

  // With indent 2, the second item at level 1 gets a comma, a line feed and two spaces.
  void next_item(bool& first, int level) {
    if (!first) out_ += indent_ >= 0 ? ",\n" : ",";
    first = false;
    line_start(level);
  }

  void close(char bracket, int level) {
    if (indent_ >= 0) {
      out_ += '\n';
      line_start(level);
    }
    out_ += bracket;
  }

  void line_start(int level) {
    if (indent_ > 0) out_.append(static_cast<size_t>(indent_ * level), ' ');
  }

  int indent_;
  Json::error_handler_t on_invalid_utf8_;
  std::string out_;
};

}  // namespace

Json kept_json_number(std::string_view text) {
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()),
                      kKeptNumberSubtype);
}

std::optional<std::string_view> kept_json_number_text(const Json& value) {
  if (!value.is_binary()) return std::nullopt;
  const Json::binary_t& bytes = value.get_binary();
  if (!bytes.has_subtype() || bytes.subtype() != kKeptNumberSubtype) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string json_text(const Json& value, int indent, Json::error_handler_t on_invalid_utf8) {
  Writer writer(indent, on_invalid_utf8);
  writer.write(value, 0);
  return writer.take();
}

}  // namespace tovimera
