// The market's installer commands carried out by this platform's operations:
// each Windows command's typed operation does on Linux what the text would
// have done on Windows.
#include <gtest/gtest.h>

#include <chrono>

#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/installer_commands.h"
#include "market/windows_build_check.h"
#include "platform/appx_fixture.h"
#include "platform/file_appears.h"
#include "platform/linux_installer_operations.h"
#include "platform/user_path.h"
#include "platform/zip_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

// Builds a status that passes as enabled, installed and verified with kind "installer", so
// installer_command_for_bundle treats the file as a ready installer; tests change bundle_kind for
// the other forms.
ManagedAppBundleStatus verified_installer(std::string app_id, const fs::path& file) {
  ManagedAppBundleStatus status;
  status.app_id = std::move(app_id);
  status.display_name = "App";
  status.bundle_kind = "installer";
  status.enabled = true;
  status.installed = true;
  status.verified = true;
  status.executable_path = file.string();
  return status;
}

TEST(InstallersOnLinux, CodexStorePackageInstalledFoundAndLaunchable) {
  const fs::path root = sandbox().root();
  testing::write_appx(root / "codex.msix", {.marker = root / "launched.txt"});
  unset_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT");
  LinuxInstallerOperations operations("x64");
  // Before the install, detection through these operations finds no package, so the later true can
  // only come from run_installer.
  EXPECT_FALSE(codex_store_package_installed(operations));

  const ManagedAppBundleStatus status = verified_installer("codex", root / "codex.msix");
  const Result<InstallerCommand> installer = installer_command_for_bundle(status);
  ASSERT_TRUE(installer.ok()) << installer.error();
  // The .msix file must yield the Appx-install form, or run_installer would take the generic path
  // and this test would check the wrong thing.
  ASSERT_TRUE(is_appx_install_command(installer->command));
  const Result<ProcessOutput> output = run_installer(operations, *installer);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->standard_error;
  // The summary log in the app's market log folder names the package that the install registered.
  EXPECT_TRUE(read_file(market_log_path("codex") / "install-summary.log")
                  .starts_with("Codex Store package installed: OpenAI.Codex_"));

  EXPECT_TRUE(codex_store_package_installed(operations));
  const std::optional<fs::path> alias = find_codex_store_alias();
  ASSERT_TRUE(alias.has_value());
  // Once installed, the launch command is exactly one element: the alias that
  // find_codex_store_alias returned.
  const Result<WindowsCommand> launch = codex_launch_command(status);
  ASSERT_TRUE(launch.ok()) << launch.error();
  EXPECT_EQ(*launch, WindowsCommand{alias->string()});
  // The alias is run directly; the fixture package was built to write launched.txt when started,
  // and file_appears waits for it.
  const Result<ProcessOutput> started = run_captured({launch->front(), "--from-alias"});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(testing::file_appears(root / "launched.txt"));
}

TEST(InstallersOnLinux, HermesArchiveScriptGetsTheBuiltInMirror) {
  const fs::path root = sandbox().root();
  // The script keeps its .ps1 name but has a shell body that writes its arguments, each followed
  // by '|', to arguments.txt beside itself.
  testing::write_zip(root / "hermes.zip",
                     {{"install-hermes-agent.ps1",
                       "printf '%s|' \"$@\" > \"$(dirname \"$0\")/arguments.txt\"\n"}});
  // A mirror base in the environment pointing at an unreachable port; the expected arguments show
  // the built-in controlled mirror is passed instead.
  set_env("TOVIMERA_BUNDLE_MIRROR_BASE", "http://127.0.0.1:1/not-this-one");
  ManagedAppBundleStatus status = verified_installer("hermes_agent", root / "hermes.zip");
  status.bundle_kind = "archive_installer";
  const Result<InstallerCommand> installer = installer_command_for_bundle(status);
  ASSERT_TRUE(installer.ok()) << installer.error();

  LinuxInstallerOperations operations;
  const Result<ProcessOutput> output = run_installer(operations, *installer);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->standard_error;
  // The archive is unpacked under the sandbox home's AppData/Local/TOVIMERA/hermes-agent/package,
  // where the script ran; "-MirrorBase|url|" means exactly two arguments reached it.
  EXPECT_EQ(read_file(sandbox().home() / "AppData/Local/TOVIMERA/hermes-agent/package/arguments.txt"),
            "-MirrorBase|" + controlled_mirror_base_url() + "|");
}

TEST(InstallersOnLinux, SetupProgramStartsDetached) {
  const fs::path root = sandbox().root();
  const fs::path setup = root / "OpenClaw Setup.exe";
  // The ".exe" is a shell script that writes setup-ran, so Linux can run it once it is made
  // executable below.
  testing::write_file(setup, "#!/bin/sh\necho started > '" + (root / "setup-ran").string() + "'\n");
  fs::permissions(setup, fs::perms::owner_all);
  const Result<InstallerCommand> installer =
      installer_command_for_bundle(verified_installer("openclaw", setup));
  ASSERT_TRUE(installer.ok()) << installer.error();
  // Not an Appx command, so launch_installer takes the setup-program path.
  ASSERT_FALSE(is_appx_install_command(installer->command));

  LinuxInstallerOperations operations;
  // launch_installer returns the started process's id without waiting for it; the marker file
  // shows the script really ran.
  const Result<uint32_t> pid = launch_installer(operations, *installer);
  ASSERT_TRUE(pid.ok()) << pid.error();
  EXPECT_GT(*pid, 0u);
  EXPECT_TRUE(testing::file_appears(root / "setup-ran"));
}

TEST(InstallersOnLinux, ClaudeShimFolderReachesTheUserPath) {
  LinuxInstallerOperations operations;
  ManagedAppBundleStatus status = verified_installer("claude_code", "/opt/claude/claude");
  status.bundle_kind = "executable";
  // The shim is installed twice; the single expected PATH line shows that a repeat install does
  // not append the folder again.
  for (int run = 0; run < 2; ++run) {
    const Result<std::optional<fs::path>> shim = install_claude_code_shim(operations, status);
    ASSERT_TRUE(shim.ok()) << shim.error();
  }
  EXPECT_EQ(read_file(user_path_file()), "PATH=${PATH}:" + appdata_bin_dir().string() + "\n");
}

TEST(InstallersOnLinux, BuildUnknownHereNeverRefuses) {
  LinuxInstallerOperations operations;
  // With no build number known here the check gives nullopt, meaning no refusal; once 18363 is set
  // in the environment it returns a value, the refusal.
  EXPECT_EQ(check_codex_windows_build(operations), std::nullopt);
  set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "18363");
  EXPECT_TRUE(check_codex_windows_build(operations).has_value());
}

}  // namespace
}  // namespace tovimera
