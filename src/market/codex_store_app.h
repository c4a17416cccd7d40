// The Codex desktop app is a Microsoft Store package, not a program at a path
// the system chooses: it is found by its execution alias or by asking for the
// package, and started through its alias, the staged arm64 payload, or the
// shell's application folder.
#ifndef TOVIMERA_MARKET_CODEX_STORE_APP_H_
#define TOVIMERA_MARKET_CODEX_STORE_APP_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

inline constexpr std::string_view kCodexPackageName = "OpenAI.Codex";
inline constexpr std::string_view kCodexPackageFamilyName = "OpenAI.Codex_2p2nqsd0c76g0";
inline constexpr std::string_view kCodexAppUserModelId = "OpenAI.Codex_2p2nqsd0c76g0!App";
// The full official package channel a Codex bundle's version must name.
inline constexpr std::string_view kCodexOfficialChannel =
    "official-msstore-9PLM9XGG6VKS-26.616.10790.0";
// The arm64 payload staged beside the prepared package.
inline constexpr std::string_view kCodexLoosePayloadDir = "CodexLooseApp";
inline constexpr std::string_view kCodexLoosePayloadProgram = "Codex.exe";

// "shell:AppsFolder\OpenAI.Codex_2p2nqsd0c76g0!App".
std::string codex_store_shell_target();

// The first existing execution alias in LOCALAPPDATA\Microsoft\WindowsApps:
// Codex.exe, OpenAI.Codex.exe, OpenAI.Codex_2p2nqsd0c76g0\Codex.exe (a file
// or a folder). Nothing when LOCALAPPDATA is unset.
std::optional<std::filesystem::path> find_codex_store_alias();

// The package query script: exit 0 when the package is installed, else 2.
std::string codex_store_package_query_script();

// Whether the Codex package is installed for the user. Off without asking
// when TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT is on; a query that cannot
// start counts as no.
bool codex_store_package_installed(InstallerOperations& operations);

// The Store app counts as present when TOVIMERA_TEST_CODEX_STORE_INSTALLED is
// on, else when an alias exists, else when the package query says yes; a
// later test runs only when the earlier ones said no.
bool codex_store_app_present(InstallerOperations& operations);

// "explorer.exe" and the target, unchanged.
WindowsCommand explorer_open_command(std::string_view target);

// The launch command of an installed and verified Codex bundle: the staged
// arm64 payload for the official arm64 package (the pinned arm64 digest) on
// an arm64 host, else the alias, else explorer.exe with the shell target. Errors: the bundle is not
// Codex, not installed and verified, has no package path, or (unless
// TOVIMERA_INSTALLER_DRY_RUN is on) the arm64 payload is not staged.
Result<WindowsCommand> codex_launch_command(const ManagedAppBundleStatus& status);

// The Store launch a command stands for: set exactly for explorer.exe with
// the Codex shell target, which only the package registry can start.
std::optional<StoreAppLaunch> store_app_launch_for(const WindowsCommand& command);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_CODEX_STORE_APP_H_
