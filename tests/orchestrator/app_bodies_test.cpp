// The install and launch commands against fixture bundles on a loopback
// mirror, installed for real by this platform's operations in a sandbox
// home; the apps are scripts that write down the Codex home they were
// started with.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "codex/codex_homes.h"
#include "common/sha256.h"
#include "market/codex_store_app.h"
#include "market/mirror_fixture.h"
#include "orchestrator/detached_launch.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator_fixture.h"
#include "platform/appx_fixture.h"
#include "platform/appx_registry.h"
#include "platform/file_appears.h"
#include "platform/linux_installer_operations.h"
#include "platform/zip_fixture.h"
#include "profiles/openclaw_profile.h"
#include "service_fixture.h"
#include "support/error_of.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::codex_home_reporting_app;
using testing::error_of;
using testing::file_appears;
using testing::http_reply;
using testing::log_file;
using testing::log_messages;
using testing::Mirror;
using testing::mirror_replying;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::sign_in;
using testing::TestClock;
using Lines = std::vector<std::string>;

// The two lines an app that reports its Codex home writes.
std::string reported_home(const fs::path& home) {
  return home.string() + "\n" + home.string() + "\n";
}

// A Codex Store package for this machine whose program reports its Codex
// home to `marker`.
std::string codex_store_package(const fs::path& marker) {
  const fs::path program = codex_home_reporting_app(sandbox().root() / "app-source" / "codex",
                                                    marker);
  const fs::path package = sandbox().root() / "app-source" / "codex.msix";
  testing::write_zip(package,
                     {{"AppxManifest.xml",
                       testing::appx_manifest_xml(
                           {.architecture = host_appx_architecture(), .marker = marker})},
                      {"app/Codex.exe", read_file(program), testing::ZipEntry::kFile, 0755}});
  return read_file(package);
}

// `bytes` offered on the mirror as the app's verified bundle named `file`.
void offer_on_mirror(std::string_view prefix, std::string_view app_id, std::string_view file,
                     std::string_view bytes) {
  const std::string variable(prefix);
  set_env(variable + "_BUNDLE_URL",
          testing::bundle_url(std::string(app_id) + "/" + std::string(file)));
  set_env(variable + "_SHA256", sha256_hex(bytes));
  set_env(variable + "_VERSION", "1.0.0");
  set_env(variable + "_EXECUTABLE_NAME", file);
}

class AppBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  }

  TestClock clock_;
  Orchestrator orchestrator_ = testing::test_orchestrator(clock_);
};

TEST_F(AppBodiesTest, SignedOutInstallOfCodexFromTheMirrorWritesNoProfile) {
  const fs::path marker = sandbox().root() / "codex-started";
  const std::string package = codex_store_package(marker);
  offer_on_mirror("TOVIMERA_CODEX", "codex", "codex.msix", package);
  Mirror mirror = mirror_replying(http_reply("200 OK", package));

  Result<RuntimeStatus> installed = orchestrator_.install_required_apps();
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_TRUE(installed->codex_bundle.has_value());
  const ManagedAppBundleStatus& codex = *installed->codex_bundle;
  EXPECT_TRUE(codex.installed && codex.verified && codex.deployed && codex.launch_ready);
  const std::optional<fs::path> alias = find_codex_store_alias();
  ASSERT_TRUE(alias.has_value());
  EXPECT_EQ(codex.command, std::vector<std::string>{alias->string()});
  ASSERT_TRUE(installed->openclaw_bundle.has_value());
  EXPECT_FALSE(installed->openclaw_bundle->enabled);
  EXPECT_EQ(log_messages(),
            Lines{"required apps installed codex installed=true verified=true openclaw "
                  "enabled=false"});
  // Signed out: no Codex profile anywhere.
  EXPECT_FALSE(fs::exists(default_managed_codex_home()));
  EXPECT_FALSE(installed->authenticated);

  // Launched through its alias, with the managed Codex home.
  Result<RuntimeStatus> launched = orchestrator_.launch_market_app("Codex");
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_TRUE(file_appears(marker));
  EXPECT_EQ(read_file(marker), reported_home(default_managed_codex_home()));
  const Lines lines = log_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Codex launch requested pid=")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with(" command=" + alias->string())) << lines[1];
  EXPECT_EQ(mirror.server.connection_count(), 1u);
}

TEST_F(AppBodiesTest, CodexOnAnOldWindowsBuildIsRefusedBeforeAnyDownload) {
  set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "18363");
  offer_on_mirror("TOVIMERA_CODEX", "codex", "codex.msix", "package");
  Mirror mirror = mirror_replying(http_reply("200 OK", "package"));
  EXPECT_EQ(error_of(orchestrator_.install_required_apps()),
            "当前 Windows build 18363 不支持 Codex，需升级到 Windows 10 2004 / build 19041 "
            "或更高版本后再安装");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_TRUE(log_messages().empty());
  EXPECT_FALSE(orchestrator_.lock_state().value()->status.codex_bundle.has_value());
}

TEST_F(AppBodiesTest, FailedCodexDownloadStoresNothing) {
  offer_on_mirror("TOVIMERA_CODEX", "codex", "codex.msix", "the real package");
  Mirror mirror = mirror_replying(http_reply("200 OK", "a tampered package"));
  const std::string failure = error_of(orchestrator_.install_required_apps());
  EXPECT_TRUE(failure.starts_with("Codex ")) << failure;
  EXPECT_NE(failure.find("sha256"), std::string::npos) << failure;
  EXPECT_TRUE(log_messages().empty());
  EXPECT_FALSE(orchestrator_.lock_state().value()->status.codex_bundle.has_value());
}

struct OpenClawSetup {
  fs::path program;
  std::string setup;
};

// OpenClaw's setup program, offered on the mirror, puts an app that reports
// its Codex home where OpenClaw's detection looks first.
OpenClawSetup offer_openclaw_setup(const fs::path& marker) {
  const fs::path program = sandbox().root() / "installed" / "openclaw" / "OpenClaw";
  set_env("TOVIMERA_OPENCLAW_APP_PATH", program.string());
  const fs::path source =
      codex_home_reporting_app(sandbox().root() / "app-source" / "openclaw", marker);
  const std::string setup = "#!/bin/sh\nmkdir -p '" + program.parent_path().string() +
                            "' && cp '" + source.string() + "' '" + program.string() + "'\n";
  offer_on_mirror("TOVIMERA_OPENCLAW", "openclaw", "openclaw-setup.exe", setup);
  return {program, setup};
}

TEST_F(AppBodiesTest, OpenClawInstalledWithItsProfileThenLaunched) {
  const fs::path marker = sandbox().root() / "openclaw-started";
  const OpenClawSetup offered = offer_openclaw_setup(marker);
  Mirror mirror = mirror_replying(http_reply("200 OK", offered.setup));

  // Signed out: refused before anything is fetched.
  EXPECT_EQ(error_of(orchestrator_.install_openclaw()), "please login first");
  EXPECT_EQ(mirror.server.connection_count(), 0u);

  sign_in(orchestrator_);
  Result<RuntimeStatus> installed = orchestrator_.install_openclaw();
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_TRUE(installed->openclaw_bundle.has_value());
  const ManagedAppBundleStatus& openclaw = *installed->openclaw_bundle;
  EXPECT_TRUE(openclaw.enabled && openclaw.installed && openclaw.verified && openclaw.launch_ready);
  EXPECT_EQ(openclaw.command, std::vector<std::string>{offered.program.string()});
  ASSERT_TRUE(installed->openclaw_profile.has_value());
  EXPECT_EQ(installed->openclaw_profile->plan, "pro");
  EXPECT_TRUE(openclaw_profile_is_managed());
  Lines lines = log_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("openclaw-profile applied provider=tovimera plan=pro ")) << lines[0];
  EXPECT_EQ(lines[1], "openclaw install requested enabled=true installed=true verified=true");

  // The launch brings the profile in use up to date, then starts the app
  // with the Codex home the environment names (not a personal one).
  const fs::path codex_home = sandbox().root() / "team-codex-home";
  set_env("TOVIMERA_CODEX_HOME", codex_home.string());
  Result<RuntimeStatus> launched = orchestrator_.launch_market_app(" OpenClaw ");
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_TRUE(file_appears(marker));
  EXPECT_EQ(read_file(marker), reported_home(codex_home));
  lines = log_messages();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[2].starts_with("openclaw-profile applied provider=tovimera plan=pro ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("OpenClaw launch requested pid=")) << lines[3];
  EXPECT_TRUE(lines[3].ends_with(" command=" + offered.program.string())) << lines[3];
  EXPECT_EQ(mirror.server.connection_count(), 1u);
}

// The home folder, "/", a relative or an empty path as the install folder
// of Codex and OpenClaw: no uninstall could ever clear it, so neither
// install command writes there nor asks the mirror, however the status
// scan before it went.
TEST_F(AppBodiesTest, InstallFoldersUninstallCouldNeverClearAreRefusedBeforeAnythingIsWritten) {
  const testing::SandboxWorkingFolder working_folder;
  offer_openclaw_setup(sandbox().root() / "openclaw-started");
  offer_on_mirror("TOVIMERA_CODEX", "codex", "codex.msix", "the codex package");
  Mirror mirror = mirror_replying(http_reply("200 OK", "the codex package"));
  for (const fs::path& folder : testing::refused_install_folders()) {
    SCOPED_TRACE("install folder \"" + folder.string() + "\"");
    const std::string refusal = testing::install_folder_refusal(folder);
    set_env("TOVIMERA_CODEX_INSTALL_DIR", folder.string());
    set_env("TOVIMERA_OPENCLAW_INSTALL_DIR", folder.string());
    clock_.advance(kBundleRescanInterval);
    ASSERT_TRUE(orchestrator_.get_status().ok());
    const std::vector<std::string> before = testing::entries_in_reach();

    const std::string codex = error_of(orchestrator_.install_required_apps());
    EXPECT_TRUE(codex.starts_with(refusal)) << codex;
    sign_in(orchestrator_);
    const std::string openclaw = error_of(orchestrator_.install_openclaw());
    EXPECT_TRUE(openclaw.starts_with(refusal)) << openclaw;
    EXPECT_EQ(testing::entries_in_reach(), before);
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_TRUE(log_messages().empty());
}

// A command override makes the status scan of a required app fetch its
// verified bundle: into such a folder it fetches nothing, and the status
// goes on without it.
TEST_F(AppBodiesTest, TheStatusScanFetchesNothingIntoAnInstallFolderUninstallCouldNeverClear) {
  const testing::SandboxWorkingFolder working_folder;
  set_env("VIMERA_CODEX_CMD", (sandbox().root() / "bin" / "codex").string());
  offer_on_mirror("TOVIMERA_CODEX", "codex", "codex.msix", "the codex package");
  Mirror mirror = mirror_replying(http_reply("200 OK", "the codex package"));
  for (const fs::path& folder : testing::refused_install_folders()) {
    SCOPED_TRACE("install folder \"" + folder.string() + "\"");
    set_env("TOVIMERA_CODEX_INSTALL_DIR", folder.string());
    clock_.advance(kBundleRescanInterval);
    Result<RuntimeStatus> status = orchestrator_.get_status();
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_FALSE(status->codex_bundle.has_value());
    EXPECT_FALSE(fs::exists(folder / ".downloads"));
    EXPECT_FALSE(fs::exists(folder / "1.0.0"));
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
}

TEST_F(AppBodiesTest, AppsThatCannotBeStartedSayWhyAndAreStored) {
  const std::string openclaw_missing = "OpenClaw 尚未安装，请先在应用市场安装。";
  EXPECT_EQ(error_of(orchestrator_.launch_openclaw()), openclaw_missing);
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("open-claw")), openclaw_missing);
  ASSERT_TRUE(orchestrator_.lock_state().value()->status.openclaw_bundle.has_value());

  const std::string dravik_missing = "Dravik 尚未安装，请先在应用市场安装。";
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("dravik")), dravik_missing);

  // Dravik's installer downloaded and verified, not yet run.
  const std::string setup = "#!/bin/sh\nexit 0\n";
  set_env("TOVIMERA_DRAVIK_VERSION", "1.0.0");
  set_env("TOVIMERA_DRAVIK_SHA256", sha256_hex(setup));
  testing::write_file(sandbox().home() / ".tovimera" / "dravik-bundle" / "1.0.0" /
                          "Dravik-Setup.exe",
                      setup);
  const std::string dravik_prepared = "Dravik 安装器已准备完成，请先在应用市场完成系统安装引导。";
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("Dravik")), dravik_prepared);
  const RuntimeStatus status = orchestrator_.lock_state().value()->status;
  ASSERT_EQ(status.market_bundles.size(), 1u);
  EXPECT_EQ(status.market_bundles[0].app_id, "dravik");
  EXPECT_TRUE(status.market_bundles[0].prepared && status.market_bundles[0].verified);

  EXPECT_EQ(error_of(orchestrator_.launch_market_app(" Gemini ")), "unsupported market app: gemini");
  EXPECT_EQ(log_messages(),
            (Lines{openclaw_missing, openclaw_missing, dravik_missing, dravik_prepared}));
}

TEST_F(AppBodiesTest, ClaudeCodeByAnotherNameLaunchesItsCommand) {
  const fs::path marker = sandbox().root() / "claude-started";
  const fs::path app = codex_home_reporting_app(sandbox().root() / "bin" / "claude", marker);
  set_env("VIMERA_CLAUDE_CODE_CMD", app.string());
  set_env("TOVIMERA_CLAUDE_CODE_ENABLED", "1");
  // The user's own Codex home is never handed to an app.
  set_env("TOVIMERA_CODEX_HOME", (sandbox().home() / ".codex").string());

  Result<RuntimeStatus> launched = orchestrator_.launch_market_app("  Claude ");
  ASSERT_TRUE(launched.ok()) << launched.error();
  ASSERT_TRUE(file_appears(marker));
  EXPECT_EQ(read_file(marker), reported_home(default_managed_codex_home()));
  ASSERT_EQ(launched->market_bundles.size(), 1u);
  EXPECT_EQ(launched->market_bundles[0].app_id, "claude_code");
  const Lines lines = log_messages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Claude Code launch requested pid=")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" command=" + app.string())) << lines[0];

  // A command that cannot start: its error, nothing logged or stored.
  const std::string missing = (sandbox().root() / "bin" / "no-claude").string();
  set_env("VIMERA_CLAUDE_CODE_CMD", missing);
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("claude_code")),
            "failed to launch " + missing + ": " +
                ChildProcess::spawn({.command = {missing}}).error());
  EXPECT_EQ(log_messages().size(), 1u);
  EXPECT_EQ(orchestrator_.lock_state().value()->status.market_bundles[0].command,
            std::vector<std::string>{app.string()});
}

TEST_F(AppBodiesTest, SignedInCodexLaunchWritesTheProfileQuietlyFirst) {
  sign_in(orchestrator_);
  // The user's own configuration where the managed one would go: the write
  // is refused, logged once, and the launch goes on.
  testing::write_file(default_managed_codex_home() / "config.toml", "model = \"o3\"\n");
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("codex")),
            "Codex 尚未安装，请先在应用市场安装。");
  const Lines lines = log_messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(
      "codex profile refresh skipped during launch_codex to protect personal config: "))
      << lines[0];
  EXPECT_EQ(lines[1], "Codex 尚未安装，请先在应用市场安装。");
  EXPECT_EQ(read_file(default_managed_codex_home() / "config.toml"), "model = \"o3\"\n");
}

TEST_F(AppBodiesTest, ABrokenLockAnswersItsText) {
  testing::fault_while_holding_the_lock(orchestrator_);
  EXPECT_EQ(error_of(orchestrator_.install_openclaw()), "orchestrator lock poisoned");
  EXPECT_EQ(error_of(orchestrator_.launch_openclaw()), "orchestrator lock poisoned");
  EXPECT_EQ(error_of(orchestrator_.launch_market_app("dravik")), "orchestrator lock poisoned");
}

}  // namespace
}  // namespace tovimera
