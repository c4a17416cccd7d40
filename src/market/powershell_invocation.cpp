/*
 * Builds PowerShell command lines, and the text that shows a command, for the market's Windows
 * steps.
 */
#include "market/powershell_invocation.h"

#include <utility>

namespace tovimera {

std::string escape_by_doubling(std::string_view text, char doubled) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    escaped.push_back(c);
    // With "'" doubled, "it's" becomes "it''s".
    if (c == doubled) escaped.push_back(c);
  }
  return escaped;
}

WindowsCommand powershell_command(std::string script) {
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
          std::move(script)};
}

std::string command_display_text(const WindowsCommand& command) {
  std::string text;
  for (size_t i = 0; i < command.size(); ++i) {
    // Elements are joined without quotes, so an element holding blanks cannot be told apart in the
    // text.
    if (i > 0) text.push_back(' ');
    text += command[i];
  }
  return text;
}

}  // namespace tovimera
