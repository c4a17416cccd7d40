// The one JSON writer of the system, compact or indented, in nlohmann's own
// layout. Beside ordinary values it writes kept numbers: a number of another
// tool's file read with its exact text (parse_json_text_keeping_numbers) or
// a number the system must write in a form of its own. nlohmann would turn
// 12345678901234567890123 into 1.2345678901234568e+22 and 1e3 into 1000.0;
// a kept number is written back byte for byte.
#ifndef TOVIMERA_COMMON_JSON_WRITER_H_
#define TOVIMERA_COMMON_JSON_WRITER_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovimera {

// A number held as its text. `text` must be one JSON number literal. It is
// stored as a binary value with a subtype of its own, which no JSON text
// can produce, so it never mixes with the document's other values.
nlohmann::ordered_json kept_json_number(std::string_view text);

// The text of a kept number; absent for every other value.
std::optional<std::string_view> kept_json_number_text(const nlohmann::ordered_json& value);

// The value as JSON text: compact for `indent` -1, else members and items
// on lines of their own, indented `indent` spaces per level; non-ASCII text
// written as it is. Kept numbers are written as their text, everything else
// exactly as nlohmann's dump writes it. Invalid UTF-8 in a text is handled
// by `on_invalid_utf8` as in dump (strict throws nlohmann's type_error).
std::string json_text(const nlohmann::ordered_json& value, int indent,
                      nlohmann::ordered_json::error_handler_t on_invalid_utf8);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_JSON_WRITER_H_
