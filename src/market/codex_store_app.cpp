/*
 * Decides whether the Codex Store app is present and builds the command that starts it. The
 * presence checks run in a fixed order and stop at the first yes: a test variable, an execution
 * alias under LOCALAPPDATA, then a PowerShell package query sent through the given
 * InstallerOperations. A launch uses the staged arm64 payload beside the package, else the alias,
 * else explorer.exe on the shell target. store_app_launch_for later recognises that last command
 * as a Store launch.
 */
#include "market/codex_store_app.h"

#include <array>

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "market/host_arch.h"
#include "market/market_build_settings.h"
#include "market/powershell_invocation.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// When this is truthy, the staged payload's path is returned without checking that the file
// exists.
constexpr std::string_view kDryRunSwitch = "TOVIMERA_INSTALLER_DRY_RUN";

// An entry counts when it can be examined, whatever it is; a link that leads
// nowhere does not.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// All of these tests must hold: the channel matches exactly, the host is arm64, and the expected
// digest is present, 64 characters long and equal to the pinned arm64 one. Any other bundle falls
// through to the alias or the shell target.
bool is_official_arm64_package(const ManagedAppBundleStatus& status) {
  return status.version == kCodexOfficialChannel &&
         equals_ignoring_ascii_case(host_arch(), "arm64") && status.expected_sha256.has_value() &&
         status.expected_sha256->size() == 64 &&
         sha256_equal(*status.expected_sha256, official_codex_arm64_package_sha256());
}

// The folder that holds the package: nothing for an empty path or a root.
// Trailing separators are not a component, so "a/b/" lies in "a".
std::optional<fs::path> containing_folder(const fs::path& path) {
  // A root such as "/" has no relative part and yields nothing. A bare name such as "pkg.msix"
  // yields an empty folder, so the payload path stays relative.
  if (path.empty() || !path.has_relative_path()) return std::nullopt;
  const fs::path trimmed = path.has_filename() ? path : path.parent_path();
  return trimmed.parent_path();
}

Result<WindowsCommand> staged_payload_command(const std::string& package_path) {
  const std::optional<fs::path> folder = containing_folder(package_path);
  if (!folder) return Error{"Codex installer has no parent directory: " + package_path};
  const fs::path payload = *folder / kCodexLoosePayloadDir / kCodexLoosePayloadProgram;
  if (!env_flag_truthy(kDryRunSwitch)) {
    std::error_code error;
    // The error code is dropped, so a payload that cannot be examined counts as not staged.
    if (!fs::is_regular_file(payload, error)) {
      return Error{"Codex loose payload is not staged: " + path_text(payload)};
    }
  }
  return WindowsCommand{path_text(payload)};
}

}  // namespace

std::string codex_store_shell_target() {
  return "shell:AppsFolder\\" + std::string(kCodexAppUserModelId);
}

std::optional<fs::path> find_codex_store_alias() {
  const std::optional<std::string> local = raw_env("LOCALAPPDATA");
  if (!local) return std::nullopt;
  const fs::path base = fs::path(*local) / "Microsoft" / "WindowsApps";
  const std::array<fs::path, 3> candidates = {
      base / "Codex.exe", base / "OpenAI.Codex.exe",
      base / kCodexPackageFamilyName / "Codex.exe"};
  // The array's order decides which alias wins when several exist.
  for (const fs::path& candidate : candidates) {
    if (entry_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string codex_store_package_query_script() {
  return "if (Get-AppxPackage -Name '" + std::string(kCodexPackageName) +
         "' -ErrorAction SilentlyContinue | Select-Object -First 1) { exit 0 } else { exit 2 }";
}

bool codex_store_package_installed(InstallerOperations& operations) {
  if (env_flag_truthy("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT")) return false;
  const Result<int> exit_code = operations.query_appx_package(
      AppxPackageQuery{std::string(kCodexPackageName)},
      powershell_command(codex_store_package_query_script()));
  return exit_code.ok() && *exit_code == 0;
}

bool codex_store_app_present(InstallerOperations& operations) {
  // Because of short-circuiting, the package query runs only after both the variable and the alias
  // said no.
  return env_flag_truthy("TOVIMERA_TEST_CODEX_STORE_INSTALLED") ||
         find_codex_store_alias().has_value() || codex_store_package_installed(operations);
}

WindowsCommand explorer_open_command(std::string_view target) {
  return {"explorer.exe", std::string(target)};
}

Result<WindowsCommand> codex_launch_command(const ManagedAppBundleStatus& status) {
  if (status.app_id != "codex") return Error{status.display_name + " is not the Codex bundle"};
  if (!status.installed || !status.verified) {
    return Error{"Codex must be installed and verified before launch"};
  }
  if (!status.executable_path) return Error{"Codex installer path is missing"};
  if (is_official_arm64_package(status)) {
    return staged_payload_command(*status.executable_path);
  }
  // With no alias, the shell target is the fallback, so past this point the function cannot fail.
  if (std::optional<fs::path> alias = find_codex_store_alias()) {
    return WindowsCommand{path_text(*alias)};
  }
  return explorer_open_command(codex_store_shell_target());
}

std::optional<StoreAppLaunch> store_app_launch_for(const WindowsCommand& command) {
  // Both sides are built by the same call, so only that exact program and argument pair maps to
  // the app's user model id.
  if (command != explorer_open_command(codex_store_shell_target())) return std::nullopt;
  return StoreAppLaunch{std::string(kCodexAppUserModelId)};
}

}  // namespace tovimera
