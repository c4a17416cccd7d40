#include "common/json_text.h"

namespace tovimera {

Result<Json> parse_json_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    return Error{
        "parse error at line 1, column 1: unexpected byte-order mark; expected JSON value"};
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& error) {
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
