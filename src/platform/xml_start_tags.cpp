/*
 * Lists the start tags of a UTF-8 XML text in one forward scan. xml_start_tags checks the encoding
 * first. A Scanner then moves a byte cursor from one '<' to the next, skipping comments,
 * processing instructions, CDATA and end tags whole, and refusing any other "<!" construct. Each
 * remaining '<' goes to start_tag, which reads the local name and the quoted attributes, decoding
 * each value through decode_references. The first error ends the scan, and no nesting or text
 * content is kept.
 */
#include "platform/xml_start_tags.h"

#include <cstdint>

#include "common/text.h"

namespace tovimera {
namespace {

// Keeps what follows the last ':', so "a:b:c" gives "c"; a name without ':' comes back unchanged.
std::string_view without_prefix(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Error malformed(size_t at) {
  return Error{ErrorCode::kInvalidInput, "malformed XML at byte " + std::to_string(at)};
}

// A leading lower-case "x" selects hex. The 8-digit cap keeps the value within uint32_t (99999999
// or 0xFFFFFFFF at most), so the loop cannot overflow. Zero, values past 0x10FFFF and the
// surrogate range are refused. Example: "x41" gives 0x41, "65" gives 65.
std::optional<char32_t> character_reference(std::string_view digits) {
  int base = 10;
  if (digits.starts_with('x')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Copies the text between references unchanged and replaces each "&name;" by its character, the
// name running to the next ';'. So "a&amp;b" gives "a&b", while a '&' with no later ';' is an
// error.
Result<std::string> decode_references(std::string_view raw) {
  std::string out;
  size_t at = 0;
  while (at < raw.size()) {
    const size_t amp = raw.find('&', at);
    out.append(raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    const size_t semicolon = raw.find(';', amp);
    if (semicolon == std::string_view::npos) return Error{ErrorCode::kInvalidInput, "unterminated XML reference"};
    const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name.starts_with('#') && character_reference(name.substr(1))) {
      append_utf8(out, *character_reference(name.substr(1)));
    } else {
      return Error{ErrorCode::kInvalidInput, "unknown XML reference &" + std::string(name) + ";"};
    }
    at = semicolon + 1;
  }
  return out;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  Result<std::vector<XmlStartTag>> run() {
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    std::vector<XmlStartTag> tags;
    while ((at_ = text_.find('<', at_)) != std::string_view::npos) {
      // "<!--" and "<![CDATA[" are tried before the bare "<!" refusal below, so they pass while a
      // DOCTYPE does not; an opener with no closer leaves the cursor at npos, reported at the
      // text's end.
      if (skip_past_if("<!--", "-->") || skip_past_if("<?", "?>") ||
          skip_past_if("<![CDATA[", "]]>") || skip_past_if("</", ">")) {
        if (at_ == std::string_view::npos) return malformed(text_.size());
        continue;
      }
      if (text_.substr(at_).starts_with("<!")) {
        return Error{ErrorCode::kInvalidInput, "XML document type declarations are not accepted"};
      }
      Result<XmlStartTag> tag = start_tag();
      if (!tag) return std::move(tag).take_error();
      tags.push_back(std::move(*tag));
    }
    return tags;
  }

 private:
  // Moves past `close` when the text at the cursor opens with `open`.
  bool skip_past_if(std::string_view open, std::string_view close) {
    if (!text_.substr(at_).starts_with(open)) return false;
    // The closer is searched for only after the opener, so "<!-->" does not count as a closed
    // comment.
    const size_t end = text_.find(close, at_ + open.size());
    at_ = end == std::string_view::npos ? end : end + close.size();
    return true;
  }

  void skip_spaces() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }

  // Stops on a blank, '=', '>', '/' or '<' and leaves the cursor on that byte; the name may be
  // empty, which the callers treat as malformed.
  std::string_view name() {
    const size_t start = at_;
    while (at_ < text_.size() && !is_space(text_[at_]) && text_[at_] != '=' &&
           text_[at_] != '>' && text_[at_] != '/' && text_[at_] != '<') {
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  Result<XmlStartTag> start_tag() {
    ++at_;  // '<'
    XmlStartTag tag;
    const std::string_view element = name();
    if (element.empty()) return malformed(at_);
    tag.local_name = std::string(without_prefix(element));
    while (true) {
      skip_spaces();
      if (at_ >= text_.size()) return malformed(at_);
      if (text_[at_] == '>') {
        ++at_;
        return tag;
      }
      if (text_.substr(at_).starts_with("/>")) {
        at_ += 2;
        return tag;
      }
      // A '/' not followed by '>' lands here: name() stops on it at once, the attribute name is
      // empty, and the tag is malformed.
      const std::string_view attribute = name();
      skip_spaces();
      if (attribute.empty() || at_ >= text_.size() || text_[at_] != '=') return malformed(at_);
      ++at_;
      skip_spaces();
      if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) return malformed(at_);
      const char quote = text_[at_++];
      // The value runs to the next matching quote, so the other quote kind may appear inside it.
      const size_t end = text_.find(quote, at_);
      if (end == std::string_view::npos) return malformed(at_);
      const std::string_view raw = text_.substr(at_, end - at_);
      if (raw.find('<') != std::string_view::npos) return malformed(at_);
      Result<std::string> value = decode_references(raw);
      if (!value) return std::move(value).take_error();
      tag.attributes.emplace_back(std::string(attribute), std::move(*value));
      at_ = end + 1;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Namespace declarations are skipped so that asking for "uap5" does not match "xmlns:uap5";
// otherwise the first attribute whose prefix-stripped name matches wins.
std::optional<std::string> XmlStartTag::attribute(std::string_view wanted) const {
  for (const auto& [name, value] : attributes) {
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    if (without_prefix(name) == wanted) return value;
  }
  return std::nullopt;
}

Result<std::vector<XmlStartTag>> xml_start_tags(std::string_view text) {
  // The encoding check runs before the scan, so the byte scanner never meets a broken sequence.
  if (!is_valid_utf8(text)) return Error{ErrorCode::kInvalidInput, "XML text is not valid UTF-8"};
  return Scanner(text).run();
}

}  // namespace tovimera
