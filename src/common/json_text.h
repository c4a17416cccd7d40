// One JSON value from a whole text, for files of other tools that the system
// reads. nlohmann skips a leading byte-order mark on its own; these files
// must not start with one, so it is refused before parsing. nlohmann also
// takes a NUL byte for the end of the text, and its writer recurses once per
// level of nesting, so both are refused here too: a file with bytes after a
// NUL is not one the system wrote, and a file nested deeper than the strict
// reader allows is never merged and written back.
#ifndef TOVIMERA_COMMON_JSON_TEXT_H_
#define TOVIMERA_COMMON_JSON_TEXT_H_

#include <string_view>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// White space around the value is allowed. Errors (kInvalidInput): the
// parser's description of the fault with its line and column, for example
// "parse error at line 1, column 8: unexpected NUL byte" or
// "parse error at line 1, column 128: recursion limit exceeded". Never throws.
Result<Json> parse_json_text(std::string_view text);

// The same, with every number kept as the exact text it is written with
// (kept_json_number): a document of another tool that the system merges
// into and writes back keeps the numbers it does not own byte for byte.
Result<Json> parse_json_text_keeping_numbers(std::string_view text);

// Whether the text is one JSON object whose top-level member `key` is the
// string `value` exactly. Text that does not parse gives false.
bool json_text_member_is(std::string_view text, std::string_view key, std::string_view value);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_JSON_TEXT_H_
