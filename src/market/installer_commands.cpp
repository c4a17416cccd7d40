/*
 * Builds the command that installs a prepared, verified bundle and dispatches it to the platform.
 * installer_command_for_bundle checks the bundle status and picks a builder by file extension: a
 * shell-open command for a setup program, or a one-line PowerShell script for a Store package or
 * the Hermes archive. Each script is assembled from statements with join_statements and
 * quoted_literal, then wrapped by powershell_command. The typed operation beside it carries the
 * same paths and arguments. launch_installer starts only a SetupProgram detached, while
 * run_installer sends every operation kind to its matching InstallerOperations call and waits for
 * the result.
 */
#include "market/installer_commands.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii_case.h"
#include "common/paths.h"
#include "market/app_catalogue.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/powershell_invocation.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

constexpr std::string_view kCodexSummaryFile = "install-summary.log";
constexpr std::string_view kHermesInstallerScript = "install-hermes-agent.ps1";

// Wraps the value in single quotes after passing it through escape_by_doubling for the quote
// character. PowerShell expands no variables inside a single-quoted literal, so a path containing
// "$" stays as written.
std::string quoted_literal(std::string_view value) {
  return "'" + escape_by_doubling(value, '\'') + "'";
}

// Joins the statements with "; " so the whole script is one command-line argument; {"a","b"} gives
// "a; b", and an empty list gives "".
std::string join_statements(const std::vector<std::string>& statements) {
  std::string script;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (i > 0) script += "; ";
    script += statements[i];
  }
  return script;
}

// The summary reaches the log file first, then the matching output stream,
// then the script ends with its verdict.
std::string report_summary(std::string_view stream_cmdlet, int exit_code) {
  // Needs $summaryPath and $summary to be set by earlier statements; the trailing exit ends the
  // script, so nothing after a reporting branch runs.
  return "Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; " +
         std::string(stream_cmdlet) + " $summary; exit " + std::to_string(exit_code);
}

// SilentlyContinue makes a missing package leave the variable $null instead of raising under the
// script's 'Stop' preference.
std::string codex_package_lookup(std::string_view variable) {
  return "$" + std::string(variable) + " = Get-AppxPackage -Name " +
         quoted_literal(kCodexPackageName) + " -ErrorAction SilentlyContinue | Select-Object -First 1";
}

// The log folder is made before any check because every outcome except a missing package file
// writes the summary there. A build read as 0 (unknown) skips the version check; 18363 exits 1,
// while 19041 continues. An already present package exits 0 without calling Add-AppxPackage. In
// the catch branch, a package that became visible still counts as success. Otherwise an ActivityId
// is taken from the message, and up to 20 entries of its deployment log are appended before
// exiting 1.
std::string codex_appx_script_text(std::string_view package_path, std::string_view log_dir) {
  return join_statements({
      "$ErrorActionPreference = 'Stop'",
      "$package = " + quoted_literal(package_path),
      "$logDir = " + quoted_literal(log_dir),
      "New-Item -ItemType Directory -Force -Path $logDir | Out-Null",
      "$summaryPath = Join-Path $logDir '" + std::string(kCodexSummaryFile) + "'",
      "if (-not (Test-Path -LiteralPath $package)) { throw \"App package not found: $package\" }",
      "$os = Get-CimInstance Win32_OperatingSystem -ErrorAction SilentlyContinue",
      "$build = 0",
      "if ($os -and $os.BuildNumber) { [void][int]::TryParse([string]$os.BuildNumber, [ref]$build) }",
      "if ($build -gt 0 -and $build -lt 19041) { $summary = 'Codex Store package requires Windows "
      "10 2004 / build 19041 or later; current build: ' + $build; " +
          report_summary("Write-Error", 1) + " }",
      codex_package_lookup("existing"),
      "if ($existing) { $summary = 'Codex Store package already installed: ' + "
      "$existing.PackageFullName; " +
          report_summary("Write-Output", 0) + " }",
      "try { Add-AppxPackage -Path $package -ForceApplicationShutdown -ErrorAction Stop; " +
          codex_package_lookup("installed") +
          "; if ($installed) { $summary = 'Codex Store package installed: ' + "
          "$installed.PackageFullName } else { $summary = 'Codex Store package install command "
          "completed; package not yet visible to current user' }; " +
          report_summary("Write-Output", 0) + " } catch { $err = $_; $message = "
          "[string]$err.Exception.Message; " +
          codex_package_lookup("installedAfterError") +
          "; if ($installedAfterError) { $summary = 'Codex Store package is available after Appx "
          "warning: ' + $installedAfterError.PackageFullName + '; original warning: ' + $message; " +
          report_summary("Write-Output", 0) +
          " }; $activity = $null; if ($message -match '\\[ActivityId\\]\\s+([0-9a-fA-F\\-]+)') { "
          "$activity = $Matches[1] }; $lines = @('Add-AppxPackage failed: ' + $message); if "
          "($activity) { $lines += 'ActivityId: ' + $activity; try { $log = Get-AppPackageLog "
          "-ActivityID $activity -ErrorAction SilentlyContinue | Select-Object -First 20 "
          "TimeCreated,Message | Format-List | Out-String; if ($log -and $log.Trim().Length -gt 0) "
          "{ $lines += $log.Trim() } } catch { } }; $summary = $lines -join "
          "[Environment]::NewLine; " +
          report_summary("Write-Error", 1) + " }",
  });
}

// The typed operation's staging folder; the script text builds its own folder from LOCALAPPDATA
// rather than from this value.
fs::path hermes_staging_dir() { return local_tovimera_dir() / "hermes-agent" / "package"; }

// The old staging folder is removed before unpacking, so files from an earlier archive cannot
// remain beside the new installer. The installer script is checked for before it is run.
std::string hermes_archive_script_text(std::string_view archive_path,
                                       std::string_view mirror_base) {
  return join_statements({
      "$ErrorActionPreference = 'Stop'",
      "$archive = " + quoted_literal(archive_path),
      "$root = Join-Path $env:LOCALAPPDATA 'TOVIMERA\\hermes-agent\\package'",
      "if (Test-Path -LiteralPath $root) { Remove-Item -LiteralPath $root -Recurse -Force }",
      "New-Item -ItemType Directory -Force -Path $root | Out-Null",
      "Expand-Archive -LiteralPath $archive -DestinationPath $root -Force",
      "$installer = Join-Path $root '" + std::string(kHermesInstallerScript) + "'",
      "if (-not (Test-Path -LiteralPath $installer)) { throw 'Hermes installer script missing "
      "from archive' }",
      // The built-in base is the system's own constant: pasted as it is.
      "& $installer -MirrorBase '" + std::string(mirror_base) + "'",
  });
}

// The text after the last "." of the last component; none for a name
// without one, a name whose only "." leads it, or "..".
std::optional<std::string> file_extension(std::string_view path_text_value) {
  // Walks the relative part of the path, skipping empty and "." components, so a trailing
  // separator still finds the real name: "dir/Setup.EXE" gives "EXE", "a/pkg.tar.gz" gives "gz",
  // "dir/.hidden" gives none.
  std::string last_component;
  for (const fs::path& component : fs::path(path_text_value).relative_path()) {
    const std::string name = component.native();
    if (name.empty() || name == ".") continue;
    last_component = name;
  }
  if (last_component.empty() || last_component == "..") return std::nullopt;
  const size_t dot = last_component.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return last_component.substr(dot + 1);
}

// Exact comparison; the caller lowercases the extension first.
bool is_store_package_extension(std::string_view extension) {
  constexpr std::array<std::string_view, 4> kStoreExtensions = {"msix", "appx", "msixbundle",
                                                                "appxbundle"};
  for (const std::string_view known : kStoreExtensions) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace

// The checks run in order (kind, enabled, prepared and verified, path), and the first failure
// answers. A path with no extension maps to "" and ends as unsupported. "zip" is accepted only for
// hermes_agent; any other app's zip is unsupported. "Setup.EXE" lowercases to "exe" and is opened
// through the shell.
Result<InstallerCommand> installer_command_for_bundle(const ManagedAppBundleStatus& status) {
  const std::string& name = status.display_name;
  if (status.bundle_kind != "installer" && status.bundle_kind != "archive_installer") {
    return Error{name + " bundle is not an installer"};
  }
  if (!status.enabled) return Error{name + " installer is disabled"};
  if (!status.installed || !status.verified) {
    return Error{name + " installer must be prepared and checksum verified before execution"};
  }
  if (!status.executable_path) return Error{name + " installer path is missing"};
  const std::string& path = *status.executable_path;
  const std::string extension = ascii_lowercase(file_extension(path).value_or(""));
  if (extension == "exe") {
    return InstallerCommand{explorer_open_command(path), SetupProgram{fs::path(path)}};
  }
  if (extension == "zip" && status.app_id == "hermes_agent") {
    return hermes_archive_install_script(path);
  }
  if (is_store_package_extension(extension)) return codex_appx_install_script(path);
  return Error{name + " installer extension is unsupported: " + path};
}

// The same summary file path goes into the script (as text) and into the operation, so the
// platform can read what the script wrote.
InstallerCommand codex_appx_install_script(std::string_view package_path) {
  const fs::path log_dir = market_log_path("codex");
  return InstallerCommand{
      powershell_command(codex_appx_script_text(package_path, path_text(log_dir))),
      AppxPackageInstall{fs::path(package_path), std::string(kCodexPackageName),
                         log_dir / kCodexSummaryFile}};
}

InstallerCommand hermes_archive_install_script(std::string_view archive_path) {
  // The mirror base is read once and used for both the script text and the operation's arguments,
  // so the two agree.
  const std::string& mirror_base = controlled_mirror_base_url();
  return InstallerCommand{
      powershell_command(hermes_archive_script_text(archive_path, mirror_base)),
      ArchiveInstall{fs::path(archive_path), hermes_staging_dir(),
                     std::string(kHermesInstallerScript),
                     {"-MirrorBase", mirror_base}}};
}

fs::path market_log_path(std::string_view name) {
  return bundle_cache_dir("logs") / "market" / name;
}

bool is_appx_install_command(const WindowsCommand& command) {
  // Only the first element is compared to "powershell.exe"; the search then covers every element.
  // {"PowerShell.exe", "-Command", "...Add-AppxPackage..."} matches, but a full path to
  // powershell.exe does not.
  if (command.empty() || !equals_ignoring_ascii_case(command.front(), "powershell.exe")) {
    return false;
  }
  for (const std::string& element : command) {
    if (element.find("Add-AppxPackage") != std::string::npos) return true;
  }
  return false;
}

Result<uint32_t> launch_installer(InstallerOperations& operations,
                                  const InstallerCommand& installer) {
  // Checked before the operation kind, so an empty command is an error even for an operation that
  // would not be started here.
  if (installer.command.empty()) return Error{"installer command is empty"};
  const auto* setup = std::get_if<SetupProgram>(&installer.operation);
  if (setup == nullptr) return 0u;
  Result<uint32_t> pid = operations.launch_setup_program(*setup, installer.command);
  if (!pid) return Error{"failed to launch installer: " + pid.error()};
  return pid;
}

Result<ProcessOutput> run_installer(InstallerOperations& operations,
                                    const InstallerCommand& installer) {
  // The final else takes every alternative not named above, which in InstallerOperation is only
  // SetupProgram.
  return std::visit(
      [&](const auto& operation) -> Result<ProcessOutput> {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, AppxPackageInstall>) {
          return operations.add_appx_package(operation, installer.command);
        } else if constexpr (std::is_same_v<Operation, ArchiveInstall>) {
          return operations.expand_archive_and_install(operation, installer.command);
        } else {
          return operations.run_setup_program(operation, installer.command);
        }
      },
      installer.operation);
}

}  // namespace tovimera
