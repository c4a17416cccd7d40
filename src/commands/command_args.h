// The typed argument decoders of the command table. Every keyed argument is
// required and is read with the strict JSON reader's rules, so a refusal
// names what was found and what was wanted in the reader's words:
//
//   invalid args `phone` for command `login`: command login missing required key phone
//   invalid args `amount` for command `recharge`: invalid type: boolean `true`, expected f64
//
// Keys that no parameter names are ignored.
#ifndef TOVIMERA_COMMANDS_COMMAND_ARGS_H_
#define TOVIMERA_COMMANDS_COMMAND_ARGS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_request.h"
#include "commands/command_row.h"
#include "common/result.h"

namespace tovimera {

// Every parameter's argument in order; the first that is refused ends the
// reading, so only its refusal is reported.
Result<Arguments> read_arguments(const CommandRequest& request,
                                 std::span<const Parameter> parameters);

// A JSON string, unchanged (no trimming, empty allowed).
Result<std::string> text_argument(const CommandRequest& request, std::string_view key);
// A JSON integer within the signed 64-bit range.
Result<int64_t> whole_number_argument(const CommandRequest& request, std::string_view key);
// Any JSON number.
Result<double> real_number_argument(const CommandRequest& request, std::string_view key);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_ARGS_H_
