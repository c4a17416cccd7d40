#include "common/json_text.h"

#include "common/json_writer.h"

namespace tovimera {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The number literals of a JSON text, one after another in document order.
// Run only over text the parser has already accepted, so every string is
// closed and every number well formed.
class NumberLiterals {
 public:
  explicit NumberLiterals(std::string_view text) : text_(text) {}

  std::string_view next() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '"') {
        skip_string();
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const size_t begin = at_;
        while (at_ < text_.size() && is_number_char(text_[at_])) ++at_;
        return text_.substr(begin, at_ - begin);
      } else {
        ++at_;  // structure, white space and the letters of true/false/null
      }
    }
    return {};
  }

 private:
  static bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }

  void skip_string() {
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      if (text_[at_] == '\\') ++at_;
    }
    ++at_;
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

Result<Json> parse_json_text(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return Error{
        "parse error at line 1, column 1: unexpected byte-order mark; expected JSON value"};
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {  // a syntax fault, or a number like 1e400
    return Error{error.what()};
  }
}

Result<Json> parse_json_text_keeping_numbers(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) return parse_json_text(text);
  // The parser reports every value in document order, so the n-th number it
  // reports is the n-th number literal of the text, repeated keys included.
  NumberLiterals literals(text);
  const Json::parser_callback_t keep_numbers = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_number()) {
      parsed = kept_json_number(literals.next());
    }
    return true;
  };
  try {
    return Json::parse(text, keep_numbers);
  } catch (const Json::exception& error) {  // a syntax fault, or a number like 1e400
    return Error{error.what()};
  }
}

bool json_text_member_is(std::string_view text, std::string_view key, std::string_view value) {
  Result<Json> parsed = parse_json_text(text);
  if (!parsed || !parsed->is_object()) return false;
  const auto member = parsed->find(std::string(key));
  return member != parsed->end() && member->is_string() &&
         member->get_ref<const std::string&>() == value;
}

}  // namespace tovimera
