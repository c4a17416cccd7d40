// The demo mirror that scripts/run starts: its bundles are made the same on
// every run, its manifest offers each app on the controlled mirror, and each
// bundle goes through the market for real in a sandbox home (downloaded from
// the demo server, verified, installed, launched and uninstalled by this
// platform's operations). The server answers bundle paths only and never
// shares its port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <filesystem>
#include <set>
#include <string>

#include "build_settings.h"
#include "common/sha256.h"
#include "demo-mirror/demo_bundles.h"
#include "demo-mirror/demo_mirror_server.h"
#include "demo-mirror/demo_programs.h"
#include "market/app_catalogue.h"
#include "market/bundle_inspection.h"
#include "market/controlled_mirror.h"
#include "market/managed_app_uninstall.h"
#include "market/market_bundle_steps.h"
#include "market/market_manager.h"
#include "market/market_task_fixtures.h"
#include "market/official_package.h"
#include "platform/file_appears.h"
#include "platform/linux_installer_operations.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;

constexpr uint16_t kMirrorPort = 9999;

std::vector<DemoBundle> made_bundles() {
  Result<std::vector<DemoBundle>> made = demo_bundles();
  EXPECT_TRUE(made.ok()) << made.error();
  return made.ok() ? std::move(*made) : std::vector<DemoBundle>{};
}

const DemoBundle& bundle_of(const std::vector<DemoBundle>& all, std::string_view app_id) {
  for (const DemoBundle& bundle : all) {
    if (bundle.app_id == app_id) return bundle;
  }
  ADD_FAILURE() << "no demo bundle for " << app_id;
  return all.front();
}

// The demo server on a free loopback port, standing in for the download
// host's port 9999, and the manifest where the sandbox's offline manifest
// folder points: the app's view of a running demo.
class DemoMirrorRunning {
 public:
  DemoMirrorRunning() : bundles_(made_bundles()), server_(bundles_) {
    Result<uint16_t> port = server_.bind("127.0.0.1", 0);
    EXPECT_TRUE(port.ok()) << port.error();
    port_ = port.ok() ? *port : 0;
    server_.serve_in_background();
    testing::route_to_loopback(build_settings::kDownloadHost, kMirrorPort, port_);
    const Status written = write_demo_bundle_manifest(sandbox().offline_bundles(), bundles_);
    EXPECT_TRUE(written.ok()) << written.error();
  }

  const std::vector<DemoBundle>& bundles() const { return bundles_; }
  uint16_t port() const { return port_; }

 private:
  std::vector<DemoBundle> bundles_;
  DemoMirrorServer server_;
  uint16_t port_ = 0;
};

TEST(DemoBundles, SameBytesOnEveryRunAndTheirOwnDigests) {
  const std::vector<DemoBundle> first = made_bundles();
  const std::vector<DemoBundle> second = made_bundles();
  ASSERT_EQ(first.size(), 5u);
  ASSERT_EQ(second.size(), first.size());
  std::set<std::string> paths;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].app_id;
    EXPECT_EQ(first[i].sha256, sha256_hex(first[i].bytes)) << first[i].app_id;
    paths.insert(first[i].mirror_path);
  }
  EXPECT_EQ(paths.size(), first.size());
}

TEST(DemoBundles, ManifestOffersEveryAppOnTheMirrorAndCodexIsNeverOfficial) {
  const std::vector<DemoBundle> all = made_bundles();
  ASSERT_TRUE(write_demo_bundle_manifest(sandbox().offline_bundles(), all).ok());
  for (const DemoBundle& bundle : all) {
    SCOPED_TRACE(bundle.app_id);
    Result<ManagedBundleSpec> spec = market_bundle_spec(bundle.app_id, /*enabled=*/true);
    ASSERT_TRUE(spec.ok()) << spec.error();
    EXPECT_EQ(spec->version, kDemoBundleVersion);
    EXPECT_EQ(spec->download_url, controlled_mirror_base_url() + "/" + bundle.mirror_path);
    EXPECT_EQ(spec->expected_sha256, bundle.sha256);
    EXPECT_EQ(spec->executable_name, fs::path(bundle.mirror_path).filename().string());
    // Never a local package: the app always fetches from the mirror.
    EXPECT_EQ(spec->bundle_path, std::nullopt);
    EXPECT_EQ(spec->manifest_error, std::nullopt);
    const Status official = check_official_codex_package(*spec);
    EXPECT_EQ(official.ok(), bundle.app_id != "codex") << (official.ok() ? "" : official.error());
  }
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  Result<ManagedBundleSpec> codex = market_bundle_spec("codex", true);
  ASSERT_TRUE(codex.ok());
  EXPECT_TRUE(check_official_codex_package(*codex).ok());
}

// What each app's launch leaves: the stand-in program's line in the home's
// launch log.
struct AppCase {
  std::string app_id;
  std::string launched_line;  // "<display name> (demo) started"
  std::string installed_program;  // below the local app-data folder, "" for none
};

class DemoAppLifecycle : public ::testing::TestWithParam<AppCase> {};

TEST_P(DemoAppLifecycle, InstallsLaunchesAndUninstallsFromTheDemoMirror) {
  const AppCase& app = GetParam();
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  DemoMirrorRunning mirror;
  LinuxInstallerOperations operations;

  Result<MarketBundleResult> downloaded = download_market_bundle(operations, app.app_id, {});
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  Result<ManagedAppBundleStatus> prepared = require_prepared_bundle(operations, app.app_id);
  ASSERT_TRUE(prepared.ok()) << prepared.error();
  EXPECT_TRUE(prepared->verified);
  EXPECT_EQ(prepared->actual_sha256, bundle_of(mirror.bundles(), app.app_id).sha256);

  Result<ManagedAppBundleStatus> installed = install_market_bundle(operations, app.app_id);
  ASSERT_TRUE(installed.ok()) << installed.error();
  ASSERT_TRUE(installed->launch_ready) << installed->message;
  ASSERT_FALSE(installed->command.empty());
  const fs::path local = sandbox().home() / "AppData" / "Local";
  if (!app.installed_program.empty()) {
    EXPECT_TRUE(fs::is_regular_file(local / app.installed_program));
  }

  Result<ProcessOutput> launched = run_captured(installed->command);
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_EQ(launched->exit_code, 0) << launched->standard_error;
  EXPECT_NE(read_file(sandbox().home() / kDemoLaunchLogName).find(app.launched_line),
            std::string::npos);

  Result<ManagedAppBundleStatus> removed = uninstall_managed_app(operations, app.app_id);
  ASSERT_TRUE(removed.ok()) << removed.error();
  Result<ManagedBundleSpec> spec = market_bundle_spec(app.app_id, true);
  ASSERT_TRUE(spec.ok());
  Result<ManagedAppBundleStatus> after = inspect_bundle(operations, *spec);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_FALSE(after->installed || after->deployed || after->launch_ready) << after->message;
  if (!app.installed_program.empty()) {
    EXPECT_FALSE(fs::exists(local / app.installed_program));
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMarketApp, DemoAppLifecycle,
    ::testing::Values(
        AppCase{"codex", "Codex (demo) started", ""},
        AppCase{"openclaw", "OpenClaw (demo) started", "Programs/OpenClaw/OpenClaw.exe"},
        AppCase{"dravik", "Dravik (demo) started", "Programs/Dravik/Dravik.exe"},
        AppCase{"claude_code", "Claude Code (demo) started", ""},
        AppCase{"hermes_agent", "Hermes Agent (demo) started", "TOVIMERA/bin/hermes.cmd"}),
    [](const auto& info) { return info.param.app_id; });

using Phases = std::vector<std::string>;

// A setup program the market leaves running has ended (and been reaped).
bool installer_ends(const Json& record) {
  if (!record["installer_pid"].is_number()) return true;
  const pid_t pid = record["installer_pid"].get<pid_t>();
  return testing::eventually([pid] { return ::kill(pid, 0) != 0; });
}

struct AgainCase {
  std::string app_id;
  std::string installed_program;  // below the local app-data folder, "" for none
  // After "ready_to_install": what the installer's run publishes.
  Phases installer_phases;
};

void PrintTo(const AgainCase& app, std::ostream* out) { *out << app.app_id; }

// The market tasks as the page starts them, for real against the demo
// mirror: an app once installed can be installed again, which finds it ready
// and downloads nothing, and updated, which fetches the bundle again and runs
// its installer again.
class DemoAppInstalledAgainAndUpdated : public ::testing::TestWithParam<AgainCase> {
 protected:
  // Every record the task sent, "queued" to its final phase; a setup program
  // it left running has ended when this returns.
  std::vector<Json> run(MarketAction action) {
    const Result<MarketInstallStartResult> started =
        manager_.start_task(events_.sink, nullptr, GetParam().app_id, action);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok()) return {};
    std::vector<Json> records = events_.until_final(GetParam().app_id);
    EXPECT_TRUE(installer_ends(records.back()))
        << records.back().dump();
    return records;
  }

  std::shared_ptr<InstallerOperations> operations_ = std::make_shared<LinuxInstallerOperations>();
  MarketManager manager_{MarketTaskSettings{operations_, {}}};
  testing::RecordingSink events_;
};

TEST_P(DemoAppInstalledAgainAndUpdated, InstallAgainFindsItReadyAndUpdateRunsTheInstaller) {
  const AgainCase& app = GetParam();
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  DemoMirrorRunning mirror;
  const fs::path program = sandbox().home() / "AppData" / "Local" / app.installed_program;
  const Phases fetched = {"checking_local", "downloading...", "verifying", "ready_to_install"};

  std::vector<Json> records = run(MarketAction::kInstall);
  Phases want = {"queued"};
  want.insert(want.end(), fetched.begin(), fetched.end());
  want.insert(want.end(), app.installer_phases.begin(), app.installer_phases.end());
  ASSERT_EQ(testing::phases_of(records), want) << records.back().dump();
  if (!app.installed_program.empty()) {
    ASSERT_TRUE(fs::is_regular_file(program)) << program;
  }

  records = run(MarketAction::kInstall);
  EXPECT_EQ(testing::phases_of(records), (Phases{"queued", "installed"})) << records.back().dump();
  EXPECT_EQ(records.back()["message"], "已安装，无需重复安装");
  EXPECT_EQ(records.back()["progress"], 100);

  // The installed program goes: only the update's installer brings it back.
  if (!app.installed_program.empty()) fs::remove(program);
  records = run(MarketAction::kUpdate);
  want = {"queued", "downloading", "downloading...", "verifying", "ready_to_install"};
  want.insert(want.end(), app.installer_phases.begin(), app.installer_phases.end());
  EXPECT_EQ(testing::phases_of(records), want) << records.back().dump();
  for (const Json& record : records) EXPECT_EQ(record["action"], "update") << record.dump();
  if (!app.installed_program.empty()) {
    EXPECT_TRUE(fs::is_regular_file(program)) << program;
  }

  records = run(MarketAction::kInstall);
  EXPECT_EQ(testing::phases_of(records), (Phases{"queued", "installed"})) << records.back().dump();
}

INSTANTIATE_TEST_SUITE_P(
    EveryMarketApp, DemoAppInstalledAgainAndUpdated,
    ::testing::Values(
        AgainCase{"codex", "", {"opening_installer", "installed"}},
        AgainCase{"openclaw", "Programs/OpenClaw/OpenClaw.exe",
                  {"opening_installer", "installer_started"}},
        AgainCase{"dravik", "Programs/Dravik/Dravik.exe",
                  {"opening_installer", "installer_started"}},
        AgainCase{"claude_code", "", {"installed"}},
        AgainCase{"hermes_agent", "TOVIMERA/bin/hermes.cmd", {"opening_installer", "installed"}}),
    [](const auto& info) { return info.param.app_id; });

TEST(DemoMirrorServer, AnswersBundlePathsOnlyAndNoUpdates) {
  DemoMirrorRunning mirror;
  httplib::Client client("127.0.0.1", mirror.port());
  const DemoBundle& claude = bundle_of(mirror.bundles(), "claude_code");
  const std::string path = std::string(kDemoMirrorPath) + claude.mirror_path;

  httplib::Result found = client.Get(path);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, 200);
  EXPECT_EQ(found->body, claude.bytes);

  for (const std::string& missing :
       {std::string(kDemoMirrorPath) + "updates/tovimera/latest.json",
        std::string(kDemoMirrorPath) + claude.mirror_path + "x",
        "/downloads/tovimera-bundles-x/" + claude.mirror_path, "/" + claude.mirror_path,
        std::string(kDemoMirrorPath) + "../" + claude.mirror_path}) {
    httplib::Result answer = client.Get(missing);
    ASSERT_TRUE(answer) << missing;
    EXPECT_EQ(answer->status, 404) << missing;
  }
}

TEST(DemoMirrorServer, NeverSharesItsPort) {
  DemoMirrorServer first({});
  Result<uint16_t> port = first.bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok()) << port.error();
  DemoMirrorServer second({});
  Result<uint16_t> again = second.bind("127.0.0.1", *port);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "port " + std::to_string(*port) +
                               " on 127.0.0.1 is taken or cannot be bound: Address already in use");
}

TEST(DemoMirrorServer, ServesOnlyOnLoopbackAddresses) {
  // Only the text is judged here: nothing is bound or dialled.
  for (const char* host : {"127.0.0.1", "127.8.9.10"}) EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"localhost", "10.0.0.1", "0.0.0.0", "128.0.0.1", "::1", "", "127.0.0.1 "}) {
    EXPECT_FALSE(is_loopback_host(host)) << host;
  }
}

}  // namespace
}  // namespace tovimera
