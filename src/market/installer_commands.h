// The installers of prepared bundles: the command that installs a verified
// bundle (the Codex Store package script, the Hermes Agent archive script, or
// a setup program opened through the Windows shell), the detached start of a
// setup program, and the market's log folder. Each command is kept as the
// exact Windows text, with the typed operation it stands for beside it.
#ifndef TOVIMERA_MARKET_INSTALLER_COMMANDS_H_
#define TOVIMERA_MARKET_INSTALLER_COMMANDS_H_

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

using InstallerOperation = std::variant<AppxPackageInstall, ArchiveInstall, SetupProgram>;

struct InstallerCommand {
  // What the page shows and the logs quote.
  WindowsCommand command;
  // What the platform carries out.
  InstallerOperation operation;
};

// The install command of a prepared, verified installer bundle, chosen by the
// file's extension (letter case aside): "exe" opens the setup program, "zip"
// of Hermes Agent runs its archive script, "msix", "appx", "msixbundle" and
// "appxbundle" run the Store package script. Errors: "<name> bundle is not an installer", "<name> installer is
// disabled", "<name> installer must be prepared and checksum verified before
// execution", "<name> installer path is missing", "<name> installer
// extension is unsupported: <path>".
Result<InstallerCommand> installer_command_for_bundle(const ManagedAppBundleStatus& status);

// Installs the Store package with Add-AppxPackage and writes a one-line
// summary to install-summary.log in the Codex market log folder.
InstallerCommand codex_appx_install_script(std::string_view package_path);

// Unpacks the archive into LOCALAPPDATA\TOVIMERA\hermes-agent\package (emptied
// first) and runs its install-hermes-agent.ps1 with -MirrorBase and the
// built-in controlled mirror base (never the environment's mirror base).
InstallerCommand hermes_archive_install_script(std::string_view archive_path);

// HOME (else USERPROFILE, else the working folder)/.tovimera/logs/market/<name>.
// Nothing is created.
std::filesystem::path market_log_path(std::string_view name);

// True for a command that installs a Store package: its program is exactly
// "powershell.exe" (letter case aside; a full path does not count) and one of
// its elements contains "Add-AppxPackage".
bool is_appx_install_command(const WindowsCommand& command);

// Starts a setup program and forgets it: its process id. An installer this
// platform does not start detached (a Store package or archive script, which
// deployment runs and waits for) answers 0 and starts nothing. Errors:
// "installer command is empty", "failed to launch installer: <error>".
Result<uint32_t> launch_installer(InstallerOperations& operations,
                                  const InstallerCommand& installer);

// Runs the installer to its end with its output captured; the error side
// means it could not be started.
Result<ProcessOutput> run_installer(InstallerOperations& operations,
                                    const InstallerCommand& installer);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_INSTALLER_COMMANDS_H_
