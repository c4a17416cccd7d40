/*
 * Swaps the Windows keep-alive placeholder command, matched exactly, for a native sleep; other
 * commands pass through.
 */
#include "platform/keep_alive_command.h"

namespace tovimera {

std::vector<std::string> keep_alive_placeholder_command() {
  return {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};
}

std::vector<std::string> native_command(const std::vector<std::string>& command) {
  if (command == keep_alive_placeholder_command()) return {"sleep", "infinity"};
  return command;
}

}  // namespace tovimera
