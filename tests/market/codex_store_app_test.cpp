/*
 * Tests how the market finds and starts the Codex Store app on Windows. It looks for an execution
 * alias under the WindowsApps folder and asks PowerShell, through the installer operations,
 * whether the package is registered. It also picks the command that launches an installed,
 * verified Codex. RecordingInstallerOperations records every call and answers the package query
 * with a scripted exit code, so each test can check which calls were made. The launch choice
 * depends on PROCESSOR_ARCHITECTURE, the status's digest and version, and which files exist in the
 * sandbox, so each case sets all of them before calling.
 */
#include "market/codex_store_app.h"

#include <gtest/gtest.h>

#include <cctype>

#include "support/market_settings.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

// Pinned package digests from the test support; only the arm64 one, on an ARM64 host, can select
// the loose payload.
constexpr std::string_view kArm64Digest = testing::kOfficialCodexArm64PackageSha256;
constexpr std::string_view kX64Digest = testing::kOfficialCodexX64PackageSha256;
constexpr std::string_view kShellTarget = "shell:AppsFolder\\OpenAI.Codex_2p2nqsd0c76g0!App";

// The alias folder under the sandbox home; the lookup finds nothing once LOCALAPPDATA is unset, so
// it is reached through that variable.
fs::path windows_apps() { return sandbox().home() / "AppData/Local/Microsoft/WindowsApps"; }

// A status that passes every launch check: installed, verified, on the official channel, with the
// arm64 digest. Tests change one field at a time from here.
ManagedAppBundleStatus codex_status(const fs::path& package) {
  ManagedAppBundleStatus status;
  status.app_id = "codex";
  status.display_name = "Codex";
  status.bundle_kind = "installer";
  status.version = std::string(kCodexOfficialChannel);
  status.installed = true;
  status.verified = true;
  status.executable_path = package.string();
  status.expected_sha256 = std::string(kArm64Digest);
  return status;
}

// Candidates are checked in a fixed order: Codex.exe in the alias folder, then OpenAI.Codex.exe,
// then Codex.exe inside the package family folder. The test creates them in reverse, so each new
// one must win over those already present.
TEST(FindCodexStoreAlias, FirstExistingCandidateInOrder) {
  EXPECT_EQ(find_codex_store_alias(), std::nullopt);

  const fs::path family = windows_apps() / "OpenAI.Codex_2p2nqsd0c76g0" / "Codex.exe";
  write_file(family, "");
  EXPECT_EQ(find_codex_store_alias(), family);

  // A folder counts as well; the second candidate wins over the third.
  fs::create_directories(windows_apps() / "OpenAI.Codex.exe");
  EXPECT_EQ(find_codex_store_alias(), windows_apps() / "OpenAI.Codex.exe");

  write_file(windows_apps() / "Codex.exe", "");
  EXPECT_EQ(find_codex_store_alias(), windows_apps() / "Codex.exe");

  unset_env("LOCALAPPDATA");
  // Without LOCALAPPDATA there is no folder to look in, so nothing is found even though all three
  // candidates exist.
  EXPECT_EQ(find_codex_store_alias(), std::nullopt);
}

TEST(FindCodexStoreAlias, AnAliasThatLeadsNowhereIsPassedOver) {
  fs::create_directories(windows_apps());
  // A dangling link counts as missing because existence follows the link, so the same path is
  // found once its target is written.
  fs::create_symlink(windows_apps() / "missing", windows_apps() / "Codex.exe");
  EXPECT_EQ(find_codex_store_alias(), std::nullopt);
  write_file(windows_apps() / "missing", "");
  EXPECT_EQ(find_codex_store_alias(), windows_apps() / "Codex.exe");
}

// The sandbox switches the package query off; these tests switch it back on.
void allow_package_query() { unset_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT"); }

// Exit 0 means installed; 2, 1 and a failure to start PowerShell all read as not installed. Each
// call must run exactly one query with this fixed command line.
TEST(CodexStorePackageInstalled, AsksThePackageRegistryWithTheExactQuery) {
  allow_package_query();
  const std::pair<Result<int>, bool> answers[] = {
      {0, true}, {2, false}, {1, false}, {Error{"PowerShell not found"}, false}};
  for (const auto& [answer, want] : answers) {
    RecordingInstallerOperations operations;
    operations.exit_code_answer = answer;
    EXPECT_EQ(codex_store_package_installed(operations), want);
    const testing::RecordedOperation& call = operations.only_call();
    EXPECT_EQ(call.operation, "query_appx_package");
    EXPECT_EQ(std::get<AppxPackageQuery>(call.arguments).package_name, "OpenAI.Codex");
    EXPECT_EQ(call.windows_command,
              (WindowsCommand{"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",
                              "-Command",
                              "if (Get-AppxPackage -Name 'OpenAI.Codex' -ErrorAction "
                              "SilentlyContinue | Select-Object -First 1) { exit 0 } else { exit "
                              "2 }"}));
  }
}

TEST(CodexStorePackageInstalled, SwitchedOffStartsNothing) {
  // "1", "yes" and "TRUE" switch the query off and nothing is recorded, while "0", "True" and "on"
  // leave it running, so the accepted spellings are exact and not case-folded.
  for (const char* value : {"1", "yes", "TRUE"}) {
    set_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT", value);
    RecordingInstallerOperations operations;
    EXPECT_FALSE(codex_store_package_installed(operations)) << value;
    EXPECT_TRUE(operations.calls.empty()) << value;
  }
  for (const char* value : {"0", "True", "on"}) {
    set_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT", value);
    RecordingInstallerOperations operations;
    // The query runs once, and the recorder's default answer reads as installed.
    EXPECT_TRUE(codex_store_package_installed(operations)) << value;
    EXPECT_EQ(operations.calls.size(), 1u) << value;
  }
}

// The checks run in order and stop at the first hit: the test switch, then the alias, then the
// package query. Only the query reaches the operations, so the alias or the switch leaves calls
// empty even when the query would answer 2.
TEST(CodexStoreAppPresent, TestSwitchThenAliasThenPackageQuery) {
  allow_package_query();
  RecordingInstallerOperations operations;
  operations.exit_code_answer = 2;
  EXPECT_FALSE(codex_store_app_present(operations));
  EXPECT_EQ(operations.calls.size(), 1u);

  operations.calls.clear();
  operations.exit_code_answer = 0;
  EXPECT_TRUE(codex_store_app_present(operations));
  EXPECT_EQ(operations.calls.size(), 1u);

  operations.calls.clear();
  write_file(windows_apps() / "Codex.exe", "");
  EXPECT_TRUE(codex_store_app_present(operations));
  EXPECT_TRUE(operations.calls.empty());

  fs::remove(windows_apps() / "Codex.exe");
  set_env("TOVIMERA_TEST_CODEX_STORE_INSTALLED", "1");
  operations.exit_code_answer = 2;
  EXPECT_TRUE(codex_store_app_present(operations));
  EXPECT_TRUE(operations.calls.empty());
}

// The target goes through as a single argument, spaces and backslashes intact, with no quoting
// added.
TEST(ExplorerOpenCommand, TargetCopiedUnchanged) {
  EXPECT_EQ(explorer_open_command("C:\\Program Files\\a b\\setup.exe"),
            (WindowsCommand{"explorer.exe", "C:\\Program Files\\a b\\setup.exe"}));
  EXPECT_EQ(codex_store_shell_target(), kShellTarget);
}

// Checks run in a fixed order: the app must be codex, then installed and verified, then carry a
// path, then that path must have a parent. The not-installed case also drops the path yet still
// gets the install message, which shows that check comes first. An ARM64 host and a present alias
// bypass none of them.
TEST(CodexLaunchCommand, RefusesWhatIsNotAnInstalledVerifiedCodex) {
  const fs::path package = sandbox().root() / "codex-bundle/v/codex.msix";
  struct Case {
    const char* name;
    void (*change)(ManagedAppBundleStatus&);
    std::string_view want;
  };
  const Case cases[] = {
      {"openclaw",
       [](ManagedAppBundleStatus& s) {
         s.app_id = "openclaw";
         s.display_name = "OpenClaw";
         s.installed = false;
       },
       "OpenClaw is not the Codex bundle"},
      {"unverified", [](ManagedAppBundleStatus& s) { s.verified = false; },
       "Codex must be installed and verified before launch"},
      {"not installed",
       [](ManagedAppBundleStatus& s) {
         s.installed = false;
         s.executable_path.reset();
       },
       "Codex must be installed and verified before launch"},
      {"no path", [](ManagedAppBundleStatus& s) { s.executable_path.reset(); },
       "Codex installer path is missing"},
      {"root path", [](ManagedAppBundleStatus& s) { s.executable_path = "/"; },
       "Codex installer has no parent directory: /"},
  };
  // The Store app being present changes none of these.
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  write_file(windows_apps() / "Codex.exe", "");
  for (const Case& c : cases) {
    ManagedAppBundleStatus status = codex_status(package);
    c.change(status);
    const Result<WindowsCommand> command = codex_launch_command(status);
    ASSERT_FALSE(command.ok()) << c.name;
    EXPECT_EQ(command.error(), c.want) << c.name;
  }
}

// The payload is chosen only on an ARM64 host whose expected digest equals the pinned arm64 one,
// ignoring letter case but not a trailing blank, and whose version is exactly the official
// channel. Anything else falls to the alias if it exists, otherwise to explorer with the shell
// target.
TEST(CodexLaunchCommand, BranchTable) {
  const fs::path package = sandbox().root() / "codex-bundle/v/codex.msix";
  const std::string payload = (sandbox().root() / "codex-bundle/v/CodexLooseApp/Codex.exe").string();
  const std::string alias = (windows_apps() / "Codex.exe").string();
  std::string upper_arm64(kArm64Digest);
  // Passing each byte through unsigned char keeps toupper defined for every byte value.
  for (char& c : upper_arm64) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  enum Branch { kPayload, kAlias, kShell };
  struct Case {
    const char* name;
    const char* processor;  // PROCESSOR_ARCHITECTURE
    std::optional<std::string> digest;
    std::string version;
    bool alias_exists;
    Branch want;
  };
  const std::string official(kCodexOfficialChannel);
  const Case cases[] = {
      {"arm64 official", "ARM64", std::string(kArm64Digest), official, true, kPayload},
      {"upper-case digest", "ARM64", upper_arm64, official, false, kPayload},
      {"arm64, x64 package digest", "ARM64", std::string(kX64Digest), official, true, kAlias},
      {"arm64, x64 package digest, no alias", "ARM64", std::string(kX64Digest), official, false,
       kShell},
      {"arm64, no digest", "ARM64", std::nullopt, official, false, kShell},
      {"arm64, digest with a blank", "ARM64", std::string(kArm64Digest) + " ", official, false,
       kShell},
      {"arm64, short channel", "ARM64", std::string(kArm64Digest),
       "official-msstore-9PLM9XGG6VKS", true, kAlias},
      {"x64 host", "AMD64", std::string(kArm64Digest), official, true, kAlias},
      {"x64 host, no alias", "AMD64", std::string(kArm64Digest), official, false, kShell},
  };
  // The payload sits in CodexLooseApp beside the package file and stays written for every case, so
  // only the chosen branch varies.
  write_file(fs::path(payload), "");
  for (const Case& c : cases) {
    set_env("PROCESSOR_ARCHITECTURE", c.processor);
    // Each case starts with no alias and creates one only when asked, so an earlier case cannot
    // leak one in.
    fs::remove(alias);
    if (c.alias_exists) write_file(fs::path(alias), "");
    ManagedAppBundleStatus status = codex_status(package);
    status.expected_sha256 = c.digest;
    status.version = c.version;
    const Result<WindowsCommand> command = codex_launch_command(status);
    ASSERT_TRUE(command.ok()) << c.name << ": " << command.error();
    const WindowsCommand want = c.want == kPayload ? WindowsCommand{payload}
                                : c.want == kAlias ? WindowsCommand{alias}
                                                   : WindowsCommand{"explorer.exe",
                                                                    std::string(kShellTarget)};
    EXPECT_EQ(*command, want) << c.name;
  }
}

// On the payload branch the program must exist as a regular file, and a folder in its place is
// refused the same way. With TOVIMERA_INSTALLER_DRY_RUN set the check is skipped and the path is
// returned anyway.
TEST(CodexLaunchCommand, ArmPayloadMustBeStagedUnlessDryRun) {
  const fs::path package = sandbox().root() / "codex-bundle/v/codex.msix";
  const std::string payload = (sandbox().root() / "codex-bundle/v/CodexLooseApp/Codex.exe").string();
  const ManagedAppBundleStatus status = codex_status(package);
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");

  Result<WindowsCommand> missing = codex_launch_command(status);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Codex loose payload is not staged: " + payload);

  // A folder where the program should be is not a staged payload.
  fs::create_directories(payload);
  missing = codex_launch_command(status);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Codex loose payload is not staged: " + payload);

  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  fs::remove(payload);
  const Result<WindowsCommand> dry_run = codex_launch_command(status);
  ASSERT_TRUE(dry_run.ok()) << dry_run.error();
  EXPECT_EQ(*dry_run, WindowsCommand{payload});

  // A bare file name lies in the working folder.
  ManagedAppBundleStatus bare = status;
  // With no folder in the package path the parent is empty, so the payload path stays relative.
  bare.executable_path = "codex.msix";
  EXPECT_EQ(codex_launch_command(bare).value(),
            WindowsCommand{"CodexLooseApp/Codex.exe"});
}

// An empty digest cannot match the pinned one, so even on ARM64 the launch goes past the payload
// to the shell target.
TEST(CodexLaunchCommand, AnEmptyDigestNeverChoosesThePayload) {
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  ManagedAppBundleStatus status = codex_status(sandbox().root() / "codex.msix");
  status.expected_sha256 = "";
  EXPECT_EQ(codex_launch_command(status).value(),
            (WindowsCommand{"explorer.exe", std::string(kShellTarget)}));
}

TEST(StoreAppLaunchFor, OnlyTheCodexShellTarget) {
  EXPECT_EQ(store_app_launch_for({"explorer.exe", std::string(kShellTarget)}),
            StoreAppLaunch{"OpenAI.Codex_2p2nqsd0c76g0!App"});
  EXPECT_EQ(store_app_launch_for({"explorer.exe", "/c/setup.exe"}), std::nullopt);
  EXPECT_EQ(store_app_launch_for({"/home/u/AppData/Local/Microsoft/WindowsApps/Codex.exe"}),
            std::nullopt);
}

}  // namespace
}  // namespace tovimera
