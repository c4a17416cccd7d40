// The wire form between the page's injected interface and the host, both
// ways as JSON text: a request is one object `{cmd, ...args}`, an answer
// `{ok:true, value}` or `{ok:false, error}`; the page's script turns the
// answer into a resolved or rejected promise.
#ifndef TOVIMERA_COMMANDS_BRIDGE_MESSAGE_H_
#define TOVIMERA_COMMANDS_BRIDGE_MESSAGE_H_

#include <string>
#include <string_view>

#include "commands/command_request.h"

namespace tovimera {

// Reads a request message; the arguments are every member but `cmd`.
Result<CommandRequest> decode_bridge_request(std::string_view message_json,
                                             std::string_view window_label);

// The answer as compact JSON. Text that is not valid UTF-8 is replaced rather
// than refused, so an answer can always be sent.
std::string encode_bridge_answer(const Result<Json>& outcome);

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_BRIDGE_MESSAGE_H_
