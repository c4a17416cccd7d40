#include "common/json_text.h"

#include <optional>

#include "common/json_writer.h"
#include "common/strict_json.h"
#include "common/text.h"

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

// nlohmann's form of a fault at byte index `at`: lines from 1, columns from 1.
Error parse_error_at(std::string_view text, size_t at, std::string_view what) {
  const LinePosition position = line_position(text, at);
  return Error{ErrorCode::kInvalidInput,
               "parse error at line " + std::to_string(position.line) + ", column " +
                   std::to_string(at - position.line_start + 1) + ": " + std::string(what)};
}

// The index of the first bracket that opens more levels than the strict
// reader allows, strings stepped over. For a text that is not JSON the
// answer may differ from where the parser would fail; it fails either way.
std::optional<size_t> too_deep_at(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kStrictJsonMaxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

// What is refused before nlohmann sees the text: a byte-order mark, a NUL
// byte (JSON text never holds one raw; nlohmann would stop there) and
// nesting beyond the strict reader's limit.
std::optional<Error> refused_before_parsing(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return Error{ErrorCode::kInvalidInput,
                 "parse error at line 1, column 1: unexpected byte-order mark; expected JSON value"};
  }
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return parse_error_at(text, nul, "unexpected NUL byte");
  }
  if (const std::optional<size_t> at = too_deep_at(text)) {
    return parse_error_at(text, *at, "recursion limit exceeded");
  }
  return std::nullopt;
}

}  // namespace

Result<Json> parse_json_text(std::string_view text) {
  if (std::optional<Error> refusal = refused_before_parsing(text)) return std::move(*refusal);
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {  // a syntax fault, or a number like 1e400
    return Error{ErrorCode::kInvalidInput, error.what()};
  }
}

Result<Json> parse_json_text_keeping_numbers(std::string_view text) {
  if (std::optional<Error> refusal = refused_before_parsing(text)) return std::move(*refusal);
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
    return Error{ErrorCode::kInvalidInput, error.what()};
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
