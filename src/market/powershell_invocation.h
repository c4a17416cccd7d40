// How the market's Windows scripts are written down: every script runs as
// powershell.exe with the same four leading arguments, and every value
// pasted into a single-quoted literal has its quotes doubled, so a path can
// never end the literal and add a statement of its own.
#ifndef TOVIMERA_MARKET_POWERSHELL_INVOCATION_H_
#define TOVIMERA_MARKET_POWERSHELL_INVOCATION_H_

#include <string>
#include <string_view>

#include "platform/installer_operations.h"

namespace tovimera {

// `text` with every occurrence of `doubled` written twice ("'" for a
// PowerShell literal, "%" for a .cmd file).
std::string escape_by_doubling(std::string_view text, char doubled);

// powershell.exe -NoProfile -ExecutionPolicy Bypass -Command <script>.
WindowsCommand powershell_command(std::string script);

// The command's elements joined by single blanks, unquoted, as dry runs
// report a command they did not run.
std::string command_display_text(const WindowsCommand& command);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_POWERSHELL_INVOCATION_H_
