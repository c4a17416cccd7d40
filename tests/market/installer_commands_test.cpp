/*
 * Tests how a prepared installer bundle becomes a WindowsCommand plus a typed operation, and how
 * those are launched or run. codex_appx_install_script and hermes_archive_install_script are
 * checked against golden PowerShell text in which single quotes are doubled.
 * installer_command_for_bundle is checked for its ordered refusals and its choice by file
 * extension, and is_appx_install_command for exact argument shapes. launch_installer and
 * run_installer go through RecordingInstallerOperations, which records each call and returns set
 * answers, so no process starts. market_log_path is checked for which home variable wins.
 */
#include "market/installer_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "market/controlled_mirror.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

// Passes every check of installer_command_for_bundle for a .exe path, so each case below changes
// only the fields it tests.
ManagedAppBundleStatus installer_status(std::string app_id, std::string path) {
  ManagedAppBundleStatus status;
  status.app_id = std::move(app_id);
  status.display_name = "Some App";
  status.bundle_kind = "installer";
  status.enabled = true;
  status.installed = true;
  status.verified = true;
  status.executable_path = std::move(path);
  return status;
}

// The package and log folder are spliced between single quotes, so callers must pass them with
// quotes already doubled. The script writes install-summary.log in the log folder and exits 1
// below build 19041. It exits 0 when OpenAI.Codex is already present, and also exits 0 after an
// Add-AppxPackage error if the package then shows up.
std::string codex_script(std::string_view package, std::string_view log_dir) {
  return std::string(R"ps($ErrorActionPreference = 'Stop'; $package = ')ps") + std::string(package) +
         R"ps('; $logDir = ')ps" + std::string(log_dir) +
         R"ps('; New-Item -ItemType Directory -Force -Path $logDir | Out-Null; $summaryPath = Join-Path $logDir 'install-summary.log'; if (-not (Test-Path -LiteralPath $package)) { throw "App package not found: $package" }; $os = Get-CimInstance Win32_OperatingSystem -ErrorAction SilentlyContinue; $build = 0; if ($os -and $os.BuildNumber) { [void][int]::TryParse([string]$os.BuildNumber, [ref]$build) }; if ($build -gt 0 -and $build -lt 19041) { $summary = 'Codex Store package requires Windows 10 2004 / build 19041 or later; current build: ' + $build; Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; Write-Error $summary; exit 1 }; $existing = Get-AppxPackage -Name 'OpenAI.Codex' -ErrorAction SilentlyContinue | Select-Object -First 1; if ($existing) { $summary = 'Codex Store package already installed: ' + $existing.PackageFullName; Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; Write-Output $summary; exit 0 }; try { Add-AppxPackage -Path $package -ForceApplicationShutdown -ErrorAction Stop; $installed = Get-AppxPackage -Name 'OpenAI.Codex' -ErrorAction SilentlyContinue | Select-Object -First 1; if ($installed) { $summary = 'Codex Store package installed: ' + $installed.PackageFullName } else { $summary = 'Codex Store package install command completed; package not yet visible to current user' }; Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; Write-Output $summary; exit 0 } catch { $err = $_; $message = [string]$err.Exception.Message; $installedAfterError = Get-AppxPackage -Name 'OpenAI.Codex' -ErrorAction SilentlyContinue | Select-Object -First 1; if ($installedAfterError) { $summary = 'Codex Store package is available after Appx warning: ' + $installedAfterError.PackageFullName + '; original warning: ' + $message; Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; Write-Output $summary; exit 0 }; $activity = $null; if ($message -match '\[ActivityId\]\s+([0-9a-fA-F\-]+)') { $activity = $Matches[1] }; $lines = @('Add-AppxPackage failed: ' + $message); if ($activity) { $lines += 'ActivityId: ' + $activity; try { $log = Get-AppPackageLog -ActivityID $activity -ErrorAction SilentlyContinue | Select-Object -First 20 TimeCreated,Message | Format-List | Out-String; if ($log -and $log.Trim().Length -gt 0) { $lines += $log.Trim() } } catch { } }; $summary = $lines -join [Environment]::NewLine; Set-Content -LiteralPath $summaryPath -Value $summary -Encoding UTF8; Write-Error $summary; exit 1 })ps";
}

// The whole script is a single argument after -Command.
WindowsCommand powershell(std::string script) {
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
          std::move(script)};
}

TEST(CodexAppxInstallScript, GoldenTextWithQuotesDoubledAndItsOperation) {
  // A home folder with a quote: the log folder is pasted into a literal too.
  const fs::path home = sandbox().root() / "o'home";
  set_env("HOME", home.string());
  const std::string root = sandbox().root().string();
  const InstallerCommand installer =
      codex_appx_install_script("C:\\Users\\o'neil\\Downloads\\codex 'x'.msix");

  // In the text, o'neil becomes o''neil and 'x' becomes ''x''. The log folder is HOME plus
  // .tovimera/logs/market/codex, with its quote doubled too.
  EXPECT_EQ(installer.command,
            powershell(codex_script("C:\\Users\\o''neil\\Downloads\\codex ''x''.msix",
                                    root + "/o''home/.tovimera/logs/market/codex")));
  EXPECT_TRUE(is_appx_install_command(installer.command));
  // The operation keeps the raw, unescaped package path, along with the package name and the
  // summary log file.
  EXPECT_EQ(std::get<AppxPackageInstall>(installer.operation),
            (AppxPackageInstall{"C:\\Users\\o'neil\\Downloads\\codex 'x'.msix", "OpenAI.Codex",
                                home / ".tovimera/logs/market/codex/install-summary.log"}));
}

TEST(HermesArchiveInstallScript, GoldenTextWithTheBuiltInMirrorAndItsOperation) {
  // The expected text below is built from controlled_mirror_base_url() after this variable is set,
  // so it matches whatever mirror that function returns.
  set_env("TOVIMERA_BUNDLE_MIRROR_BASE", "http://127.0.0.1:1/elsewhere");
  const std::string& mirror = controlled_mirror_base_url();
  // The archive path has its quote doubled in the script. The mirror is appended as it is, with
  // the closing quote after it.
  const InstallerCommand installer = hermes_archive_install_script("/cache/it's/hermes.zip");
  EXPECT_EQ(
      installer.command,
      powershell(
          R"ps($ErrorActionPreference = 'Stop'; $archive = '/cache/it''s/hermes.zip'; $root = Join-Path $env:LOCALAPPDATA 'TOVIMERA\hermes-agent\package'; if (Test-Path -LiteralPath $root) { Remove-Item -LiteralPath $root -Recurse -Force }; New-Item -ItemType Directory -Force -Path $root | Out-Null; Expand-Archive -LiteralPath $archive -DestinationPath $root -Force; $installer = Join-Path $root 'install-hermes-agent.ps1'; if (-not (Test-Path -LiteralPath $installer)) { throw 'Hermes installer script missing from archive' }; & $installer -MirrorBase ')ps" +
          mirror + "'"));
  EXPECT_FALSE(is_appx_install_command(installer.command));
  // The package folder is the script's LOCALAPPDATA\TOVIMERA\hermes-agent\package, resolved under
  // the sandbox home. The installer script inside it gets -MirrorBase and the mirror as its
  // arguments.
  EXPECT_EQ(std::get<ArchiveInstall>(installer.operation),
            (ArchiveInstall{"/cache/it's/hermes.zip",
                            sandbox().home() / "AppData/Local/TOVIMERA/hermes-agent/package",
                            "install-hermes-agent.ps1",
                            {"-MirrorBase", mirror}}));
}

TEST(InstallerCommandForBundle, ChecksInOrderWithTheirTexts) {
  struct Case {
    const char* name;
    void (*change)(ManagedAppBundleStatus&);
    std::string_view want;
  };
  // Cases follow the check order: kind, enabled, installed and verified, path present, then
  // extension. Each case that changes two fields shows which check runs first.
  const Case cases[] = {
      {"executable kind", [](ManagedAppBundleStatus& s) { s.bundle_kind = "executable"; },
       "Some App bundle is not an installer"},
      // Kind comes first: a disabled executable still names the kind.
      {"executable and disabled",
       [](ManagedAppBundleStatus& s) {
         // The kind is compared exactly, so "Installer" with a capital fails as not an installer.
         s.bundle_kind = "Installer";
         s.enabled = false;
       },
       "Some App bundle is not an installer"},
      {"disabled",
       [](ManagedAppBundleStatus& s) {
         // Disabled is reported ahead of not installed.
         s.enabled = false;
         s.installed = false;
       },
       "Some App installer is disabled"},
      {"not installed", [](ManagedAppBundleStatus& s) { s.installed = false; },
       "Some App installer must be prepared and checksum verified before execution"},
      {"not verified",
       [](ManagedAppBundleStatus& s) {
         // Verification is reported ahead of the missing path.
         s.verified = false;
         s.executable_path.reset();
       },
       "Some App installer must be prepared and checksum verified before execution"},
      {"no path", [](ManagedAppBundleStatus& s) { s.executable_path.reset(); },
       "Some App installer path is missing"},
      {"zip for another app", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/app.zip"; },
       "Some App installer extension is unsupported: /c/app.zip"},
      {"whole name .exe", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/v1.2/.exe"; },
       "Some App installer extension is unsupported: /c/v1.2/.exe"},
      {"no extension", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/v1.exe/setup"; },
       "Some App installer extension is unsupported: /c/v1.exe/setup"},
      {"dot dot", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/setup.exe/.."; },
       "Some App installer extension is unsupported: /c/setup.exe/.."},
      {"msi", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/setup.msi"; },
       "Some App installer extension is unsupported: /c/setup.msi"},
      {"trailing dot", [](ManagedAppBundleStatus& s) { s.executable_path = "/c/setup."; },
       "Some App installer extension is unsupported: /c/setup."},
  };
  // The extension comes from the last name only. ".exe" on its own and ".." have none, "setup."
  // has a bare dot, and .msi is refused. .zip is refused for dravik, while the next test accepts
  // it for hermes_agent.
  for (const Case& c : cases) {
    ManagedAppBundleStatus status = installer_status("dravik", "/c/setup.exe");
    c.change(status);
    const Result<InstallerCommand> installer = installer_command_for_bundle(status);
    ASSERT_FALSE(installer.ok()) << c.name;
    EXPECT_EQ(installer.error(), c.want) << c.name;
  }
}

TEST(InstallerCommandForBundle, ExtensionChoosesTheInstaller) {
  struct Case {
    std::string_view app_id;
    std::string_view kind;
    std::string_view path;
    size_t operation_index;  // SetupProgram 2, ArchiveInstall 1, AppxPackageInstall 0
  };
  // Extensions match in any letter case. .msix, .msixbundle, .appx and .appxbundle give the Appx
  // operation for every app id shown. .zip is accepted for hermes_agent under either kind, and a
  // trailing separator is ignored when reading the extension.
  const Case cases[] = {
      {"openclaw", "installer", "/c/OpenClaw Setup.EXE", 2},
      {"dravik", "installer", "/c/dravik.exe", 2},
      {"hermes_agent", "archive_installer", "/c/hermes.ZIP", 1},
      {"hermes_agent", "installer", "/c/hermes.zip", 1},
      {"codex", "installer", "/c/codex.msixbundle", 0},
      {"codex", "installer", "/c/codex.AppxBundle", 0},
      {"dravik", "installer", "/c/dravik.msix", 0},
      {"openclaw", "installer", "/c/openclaw.appx", 0},
      {"openclaw", "installer", "/c/trailing.exe/", 2},
  };
  for (const Case& c : cases) {
    ManagedAppBundleStatus status = installer_status(std::string(c.app_id), std::string(c.path));
    status.bundle_kind = c.kind;
    const Result<InstallerCommand> installer = installer_command_for_bundle(status);
    ASSERT_TRUE(installer.ok()) << c.path << ": " << installer.error();
    EXPECT_EQ(installer->operation.index(), c.operation_index) << c.path;
    if (c.operation_index == 2) {
      // A setup program is opened through explorer.exe with the path exactly as given, trailing
      // separator included.
      EXPECT_EQ(installer->command, (WindowsCommand{"explorer.exe", std::string(c.path)}));
      EXPECT_EQ(std::get<SetupProgram>(installer->operation).program, fs::path(c.path));
    }
  }
}

TEST(IsAppxInstallCommand, ProgramNameAndCmdletDecide) {
  struct Case {
    WindowsCommand command;
    bool want;
  };
  // A command counts only if its first element is exactly powershell.exe, in any letter case, and
  // a later element has Add-AppxPackage in this exact case. A full path to PowerShell, pwsh.exe, a
  // whole command line in one element, or the cmdlet as the program all fail.
  const Case cases[] = {
      {{}, false},
      {{"powershell.exe", "-Command", "Add-AppxPackage -Path x"}, true},
      {{"PowerShell.EXE", "Add-AppxPackage"}, true},
      {{"powershell.exe -Command Add-AppxPackage"}, false},
      {{"Add-AppxPackage"}, false},
      {{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", "Add-AppxPackage"},
       false},
      {{"powershell.exe", "add-appxpackage -Path x"}, false},
      {{"powershell.exe", "-Command", "Expand-Archive"}, false},
      {{"pwsh.exe", "Add-AppxPackage"}, false},
      {{"explorer.exe", "C:\\Add-AppxPackage.exe"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_appx_install_command(c.command), c.want) << ::testing::PrintToString(c.command);
  }
}

TEST(LaunchInstaller, StartsSetupProgramsDetachedThroughTheOperations) {
  RecordingInstallerOperations operations;
  const InstallerCommand setup{{"explorer.exe", "/c/setup.exe"}, SetupProgram{"/c/setup.exe"}};
  // The recorder's unset pid answer is 4242, and launch_installer returns that pid unchanged.
  const Result<uint32_t> pid = launch_installer(operations, setup);
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_EQ(*pid, 4242u);
  // Exactly one call is made, carrying the SetupProgram operation with the command beside it.
  const testing::RecordedOperation& call = operations.only_call();
  EXPECT_EQ(call.operation, "launch_setup_program");
  EXPECT_EQ(std::get<SetupProgram>(call.arguments).program, "/c/setup.exe");
  EXPECT_EQ(call.windows_command, setup.command);

  // An error from the operations comes back with "failed to launch installer: " in front.
  operations.pid_answer = Error{"No such file or directory (os error 2)"};
  const Result<uint32_t> failed = launch_installer(operations, setup);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "failed to launch installer: No such file or directory (os error 2)");
}

TEST(LaunchInstaller, EmptyCommandStartsNothingAndScriptsAreNotStartedDetached) {
  RecordingInstallerOperations operations;
  // An empty command is refused before the operation is looked at.
  const Result<uint32_t> empty =
      launch_installer(operations, InstallerCommand{{}, SetupProgram{"/c/setup.exe"}});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "installer command is empty");

  // Pid 0 is what the pipeline reports as an installer this platform does
  // not open by itself.
  const Result<uint32_t> script = launch_installer(operations, codex_appx_install_script("/c/a.msix"));
  ASSERT_TRUE(script.ok()) << script.error();
  EXPECT_EQ(*script, 0u);
  EXPECT_TRUE(operations.calls.empty());
}

TEST(RunInstaller, HandsEachInstallerToItsOperationWithItsCommand) {
  RecordingInstallerOperations operations;
  // Every call below gets this same answer, and run_installer hands it back unchanged.
  operations.output_answer = ProcessOutput{0, "done\n", ""};
  const InstallerCommand installers[] = {
      codex_appx_install_script("/c/codex.msix"),
      hermes_archive_install_script("/c/hermes.zip"),
      InstallerCommand{{"explorer.exe", "/c/setup.exe"}, SetupProgram{"/c/setup.exe"}},
  };
  for (const InstallerCommand& installer : installers) {
    const Result<ProcessOutput> output = run_installer(operations, installer);
    ASSERT_TRUE(output.ok()) << output.error();
    EXPECT_EQ(output->standard_output, "done\n");
  }
  ASSERT_EQ(operations.calls.size(), 3u);
  // There is one call per installer, in order, each to the operation matching its kind and each
  // carrying that installer's own command.
  const char* want[] = {"add_appx_package", "expand_archive_and_install", "run_setup_program"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(operations.calls[i].operation, want[i]);
    EXPECT_EQ(operations.calls[i].windows_command, installers[i].command);
  }
}

TEST(MarketLogPath, FollowsTheHomeFolderRuleAndCreatesNothing) {
  // HOME wins over USERPROFILE.
  set_env("HOME", "/h");
  set_env("USERPROFILE", "/p");
  EXPECT_EQ(market_log_path("codex"), fs::path("/h/.tovimera/logs/market/codex"));
  unset_env("HOME");
  EXPECT_EQ(market_log_path("hermes_agent"), fs::path("/p/.tovimera/logs/market/hermes_agent"));
  // An empty USERPROFILE is used as it is and gives a relative path. With USERPROFILE unset as
  // well, the base becomes ".".
  set_env("USERPROFILE", "");
  EXPECT_EQ(market_log_path("x"), fs::path(".tovimera/logs/market/x"));
  unset_env("USERPROFILE");
  EXPECT_EQ(market_log_path("x"), fs::path("./.tovimera/logs/market/x"));

  // Computing the path for a real home folder does not create it.
  set_env("HOME", sandbox().home().string());
  (void)market_log_path("codex");
  EXPECT_FALSE(fs::exists(sandbox().home() / ".tovimera"));
}

}  // namespace
}  // namespace tovimera
