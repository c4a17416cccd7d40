#include "commands/bridge_message.h"

namespace tovimera {

Result<CommandRequest> decode_bridge_request(std::string_view message_json,
                                             std::string_view window_label) {
  Json message = Json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
    return Error{"invalid command message: expected a JSON object"};
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return Error{"invalid command message: missing command name `cmd`"};
  }
  CommandRequest request;
  request.name = cmd->get<std::string>();
  message.erase("cmd");
  request.args = std::move(message);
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
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tovimera
