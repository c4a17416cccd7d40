/*
 * Decodes the page's request text into a CommandRequest, and encodes a command's outcome as the
 * answer text sent back.
 */
#include "commands/bridge_message.h"

#include <optional>

#include "common/strict_json.h"

namespace tovimera {
namespace {

constexpr std::string_view kCommandKey = "cmd";

}  // namespace

Result<CommandRequest> decode_bridge_request(std::string_view message_json,
                                             std::string_view window_label) {
  // Checked whole, but without the nesting limit: an argument nested too
  // deeply is refused only when a parameter reads it, in the argument's name.
  Result<StrictJsonValue> message = parse_strict_json(message_json, kStrictJsonNoDepthLimit);
  if (!message) {
    return Error{ErrorCode::kInvalidInput, "invalid command message: " + message.error()};
  }
  if (!message->is_object()) {
    return Error{ErrorCode::kInvalidInput, "invalid command message: expected a JSON object"};
  }
  // When `cmd` appears more than once, each match overwrites the last, so the final one wins.
  std::optional<StrictJsonValue> cmd;
  StrictJsonMembers members(*message);
  while (const StrictJsonMember* member = members.next()) {
    if (member->key == kCommandKey) cmd = member->value;
  }
  // A `cmd` that is present but is not a string, such as {"cmd":5}, gets the same refusal as a
  // missing one.
  if (!cmd || !cmd->is_string()) {
    return Error{ErrorCode::kInvalidInput, "invalid command message: missing command name `cmd`"};
  }
  CommandRequest request;
  request.name = cmd->string();
  // The args keep the whole message text, the object's start and the key to skip. A parameter can
  // then find its member in the original text later, when it is read.
  request.args = RequestArgs(std::string(message_json), message->begin, std::string(kCommandKey));
  request.window_label = std::string(window_label);
  return request;
}

std::string encode_bridge_answer(const Result<Json>& outcome) {
  Json answer = Json::object();
  answer["ok"] = outcome.ok();
  if (outcome.ok()) {
    answer["value"] = outcome.value();
  } else {
    answer["error"] = outcome.error();
  }
  // -1 gives compact output with no indentation. false keeps non-ASCII characters as UTF-8 instead
  // of escaping them.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovimera
