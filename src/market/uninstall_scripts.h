// The fixed uninstall script of each managed app, kept twice: as the exact
// one-line PowerShell text that the Windows build runs (shown in a dry run,
// compared by tests), and as the platform operations that text stands for,
// in its order, with the paths this environment names now.
#ifndef TOVIMERA_MARKET_UNINSTALL_SCRIPTS_H_
#define TOVIMERA_MARKET_UNINSTALL_SCRIPTS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/installer_operations.h"

namespace tovimera {

// One operation of a script. A process that cannot be stopped is passed
// over (its errors are silenced); a failed Store package removal ends the
// script with its exit code; a removal that is refused or cannot remove an
// entry ends it with its own text, as no script may report it done.
using UninstallStep = std::variant<ProcessStop, TreeRemoval, AppxPackageRemoval, NamedFolderSweep>;

struct UninstallScript {
  std::string text;
  std::vector<UninstallStep> steps;
};

// The script of `app_id` on a host of `arch` ("arm64" picks Codex's loose
// payload script, anything else its Store package script); nothing for an
// id that is not one of the five. Folders from a variable that is unset or
// empty are left out, as PowerShell's filters drop them. Claude Code's
// steps also take every other copy of its shim that this system wrote, so
// none is left pointing at a removed executable.
std::optional<UninstallScript> uninstall_script(std::string_view app_id, std::string_view arch);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_UNINSTALL_SCRIPTS_H_
