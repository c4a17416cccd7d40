// Market tasks run for real on their worker threads, against the loopback
// mirror in the sandbox home: the records each kind of bundle goes through,
// from "queued" to its final phase, as the page receives them.
#include "market/market_task_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

#include "app_fixtures.h"
#include "configured_apps.h"
#include "market/claude_code_shim.h"
#include "market/installer_commands.h"
#include "market/market_bundle_steps.h"
#include "market_task_fixtures.h"
#include "mirror_fixture.h"
#include "platform/appx_fixture.h"
#include "platform/file_appears.h"
#include "platform/linux_installer_operations.h"
#include "platform/zip_fixture.h"
#include "support/eventually.h"
#include "support/file_state.h"
#include "support/market_settings.h"
#include "support/recording_installer_operations.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeProfiles;
using testing::first_in_phase;
using testing::http_reply;
using testing::Mirror;
using testing::mirror_replying;
using testing::phases_of;
using testing::read_file;
using testing::RecordingSink;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

// Shorthands for the mirrored app fixtures: each is offered bytes with offer(), and its
// prepared(), install_dir(), version and file_name give the paths the assertions read.
const testing::ConfiguredApp& kClaude = testing::kMirroredClaude;
const testing::ConfiguredApp& kDravik = testing::kMirroredDravik;
const testing::ConfiguredApp& kHermes = testing::kMirroredHermes;
const testing::ConfiguredApp& kCodex = testing::kMirroredCodex;

// Two builds with different content, so after an update, read_file on the prepared path shows
// which one the task left there; kClaudeV1 is 35 bytes long.
constexpr std::string_view kClaudeV1 = "claude code executable, first build";
constexpr std::string_view kClaudeV2 = "claude code executable, second build";

using Phases = std::vector<std::string>;

// One task of the refused-folder test: the app to act on and the action, looped over for each
// refused folder.
struct ConfiguredAppAction {
  const testing::ConfiguredApp* app;
  MarketAction action;
};

// Each test gets a fresh manager on Linux operations for x64, a sink recording every record, and
// fake profiles; run blocks until a task's final record, and TearDown waits for any worker still
// going.
class MarketTaskPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Claude Code shim's PATH entry is another test's concern.
    set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  }

  // A worker a test started last may still run: it must end before the
  // sandbox home goes and before the process exits under it.
  void TearDown() override {
    // Polls every 10 ms for up to 30 seconds, so a stuck worker fails the check below rather than
    // hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && any_task_active()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(any_task_active()) << "a market task outlived its test";
  }

  // True as soon as any task the manager lists is in an active phase; ended tasks stay listed, so
  // this cannot simply test for an empty list.
  bool any_task_active() const {
    for (const MarketTaskStatus& task : manager_.tasks()) {
      if (is_active_task_phase(task.phase)) return true;
    }
    return false;
  }

  // Starts the task and returns every record it sent, "queued" to final.
  std::vector<Json> run(MarketAction action, std::string_view app_id) {
    // profiles_ is passed as it stands, so a test that set it to null runs the task with no
    // profiles at all.
    const Result<MarketInstallStartResult> started =
        manager_.start_task(events_.sink, profiles_, app_id, action);
    EXPECT_TRUE(started.ok()) << started.error();
    if (!started.ok()) return {};
    // A start that comes back ok but not accepted is a test failure, reported before any records
    // are awaited.
    EXPECT_TRUE(started->accepted);
    // Records are awaited under the app id the start returned, not the one asked for, so a request
    // spelled ClaudeCode is still matched to the claude_code task.
    return events_.until_final(started->task.app_id);
  }

  // Stays the Linux operations even in tests that rebuild manager_ with recording operations;
  // prepare_market_bundle in the shim test reads through this one.
  std::shared_ptr<InstallerOperations> operations_ =
      std::make_shared<LinuxInstallerOperations>("x64");
  // Only two settings are given, so tasks run on the manager's own worker threads rather than
  // inside the start call, which is why TearDown waits for them.
  MarketManager manager_{MarketTaskSettings{operations_, {}}};
  RecordingSink events_;
  // FakeProfiles lists each app id it is asked about in calls; setting error makes that step fail,
  // which changes the final message rather than failing the task.
  std::shared_ptr<FakeProfiles> profiles_ = std::make_shared<FakeProfiles>();
};

// Every record of a task carries its action; progress records their bytes.
void expect_every_record(const std::vector<Json>& records, std::string_view action) {
  // Only records in the downloading phase may carry byte counts: every other record must show 0
  // downloaded bytes and a null total.
  for (const Json& record : records) {
    EXPECT_EQ(record["action"], action) << record.dump();
    if (record["phase"] != "downloading") {
      EXPECT_EQ(record["downloaded_bytes"], 0) << record.dump();
      EXPECT_TRUE(record["total_bytes"].is_null()) << record.dump();
    }
  }
}

TEST_F(MarketTaskPipelineTest, ClaudeCodeInstallReinstallUpdateAndUninstall) {
  // V1 is both offered and served below, so the fetched bytes pass verification and end up at the
  // prepared path.
  kClaude.offer(kClaudeV1);
  std::vector<Json> records;
  {
    // The mirror exists only inside this block: one connection proves one fetch, and later
    // installs that find the app ready have no mirror to reach.
    Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
    records = run(MarketAction::kInstall, "claude_code");
    EXPECT_EQ(mirror.server.connection_count(), 1u);
  }
  // downloading... stands for the run of progress records between checking_local and verifying.
  EXPECT_EQ(phases_of(records), (Phases{"queued", "checking_local", "downloading...", "verifying",
                                        "ready_to_install", "installed"}));
  expect_every_record(records, "install");
  const Json checking = first_in_phase(records, "checking_local");
  EXPECT_EQ(checking["progress"], 1);
  EXPECT_EQ(checking["message"], "正在检查本地安装包，存在则直接复用");
  EXPECT_EQ(checking["display_name"], "Claude Code");
  // The last four records are the last progress record, verifying, ready_to_install and installed,
  // so with n records, index n-4 is the final read: for kClaudeV1 it shows 35 of 35 bytes, and 35
  // B / 35 B in its message.
  const Json last_read = records[records.size() - 4];
  const std::string size = std::to_string(kClaudeV1.size()) + " B";
  EXPECT_EQ(last_read["downloaded_bytes"], kClaudeV1.size());
  EXPECT_EQ(last_read["total_bytes"], kClaudeV1.size());
  // Progress runs from 1 at checking_local, to 90 at the end of the download, 94 at verifying, 98
  // at ready and 100 at installed.
  EXPECT_EQ(last_read["progress"], 90);
  EXPECT_EQ(last_read["message"], "正在下载：" + size + " / " + size);
  EXPECT_EQ(first_in_phase(records, "verifying")["message"], "下载完成，正在校验完整性");
  EXPECT_EQ(first_in_phase(records, "verifying")["progress"], 94);
  const Json ready = first_in_phase(records, "ready_to_install");
  EXPECT_EQ(ready["progress"], 98);
  EXPECT_EQ(ready["message"], "校验通过，准备打开安装引导");
  EXPECT_TRUE(ready["install_command"].is_null()) << "an executable has no installer";
  EXPECT_EQ(records.back()["progress"], 100);
  EXPECT_EQ(records.back()["message"], "已安装并写入托米拉配置：托米拉 claude_code / gpt-test");
  EXPECT_TRUE(records.back()["install_command"].is_null());
  // The profile step ran exactly once, for claude_code.
  EXPECT_EQ(profiles_->calls, std::vector<std::string>{"claude_code"});
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV1);

  // Ready now: an install ends at once, fetching nothing.
  profiles_->error = "please login first";
  // A different spelling of the id still reaches the claude_code task; with the app ready, it goes
  // straight from queued to installed, and the profile error only changes the message.
  records = run(MarketAction::kInstall, "ClaudeCode");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "installed"}));
  EXPECT_EQ(records.back()["message"], "已安装；登录后会自动写入托米拉配置");
  // With no profiles at all, the ready install ends with yet another message, the plain
  // already-installed one.
  profiles_ = nullptr;
  records = run(MarketAction::kInstall, "claude_code");
  EXPECT_EQ(records.back()["message"], "已安装，无需重复安装");

  // An update fetches again all the same, and starts with "downloading".
  kClaude.offer(kClaudeV2);
  {
    Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV2));
    // The app is ready, yet an update still fetches: one connection is made, and the prepared file
    // now holds V2.
    records = run(MarketAction::kUpdate, "claude_code");
    EXPECT_EQ(mirror.server.connection_count(), 1u);
  }
  EXPECT_EQ(phases_of(records), (Phases{"queued", "downloading", "downloading...", "verifying",
                                        "ready_to_install", "installed"}));
  expect_every_record(records, "update");
  // An update's second record is a downloading record at progress 1, where an install has
  // checking_local.
  EXPECT_EQ(records[1]["progress"], 1);
  EXPECT_EQ(records[1]["message"], "正在从官方组件源重新下载");
  EXPECT_EQ(records[0]["message"], "已加入后台更新队列");
  EXPECT_EQ(first_in_phase(records, "verifying")["message"], "下载完成，正在校验完整性");
  // profiles_ is still null, so the final message is the one in which no profile was written.
  EXPECT_EQ(records.back()["message"], "已安装并校验，等待登录后自动刷新配置");
  EXPECT_EQ(read_file(kClaude.prepared()), kClaudeV2);

  // Uninstall goes through uninstalling at progress 35 to uninstalled and removes the prepared
  // file; its message must not use the not-found wording that the next uninstall expects.
  records = run(MarketAction::kUninstall, "claude_code");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "uninstalling", "uninstalled"}));
  expect_every_record(records, "uninstall");
  EXPECT_EQ(records[1]["progress"], 35);
  EXPECT_EQ(records[1]["message"], "正在卸载并清理托管缓存");
  EXPECT_EQ(records.back()["display_name"], "Claude Code");
  EXPECT_EQ(records.back()["progress"], 100);
  EXPECT_EQ(records.back()["message"].get<std::string>().find("未发现"), std::string::npos);
  EXPECT_FALSE(fs::exists(kClaude.prepared()));

  // Nothing is left now, so a second uninstall ends in not_installed with the not-found message.
  records = run(MarketAction::kUninstall, "claude_code");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "uninstalling", "not_installed"}));
  EXPECT_EQ(records.back()["message"], "未发现Claude Code托管安装或缓存，无需卸载");
  // Six tasks ran for claude_code, yet the manager lists a single status for it, equal to the
  // latest final record.
  EXPECT_EQ(manager_.tasks().size(), 1u);
  EXPECT_EQ(manager_.tasks()[0].to_json(), records.back());
}

TEST_F(MarketTaskPipelineTest, TheUsersOwnClaudeIsNamedInTheInstalledRecord) {
  // The user's own claude sits in the bin folder the install would use, named by TOVIMERA_BIN_DIR.
  const fs::path bin = sandbox().root() / "bin";
  write_file(bin / "claude", "#!/bin/sh\necho the user's own claude\n");
  fs::permissions(bin / "claude", fs::perms(0755));
  set_env("TOVIMERA_BIN_DIR", bin.string());
  kClaude.offer(kClaudeV1);
  profiles_ = nullptr;
  // This note must end both the fresh install's message and the already-installed one, and the
  // script must keep its exact bytes.
  const std::string note =
      "；已保留用户自己的文件，未替换为托米拉的命令：" + (bin / "claude").string();
  {
    Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
    const std::vector<Json> records = run(MarketAction::kInstall, "claude_code");
    EXPECT_EQ(records.back()["phase"], "installed") << records.back().dump();
    EXPECT_EQ(records.back()["message"], "已安装并校验，等待登录后自动刷新配置" + note);
  }
  const std::vector<Json> records = run(MarketAction::kInstall, "claude_code");
  EXPECT_EQ(records.back()["message"], "已安装，无需重复安装" + note);
  EXPECT_EQ(read_file(bin / "claude"), "#!/bin/sh\necho the user's own claude\n");
}

// What a copy's place may hold before an install, and what install and
// uninstall leave there: a shim of ours (of this or an earlier version) is
// written over and then removed; the user's own `claude` (a wrapper of the
// shim's very shape, a program, a link to one) stays byte for byte, and the
// bundle's message and both final records name it.
TEST_F(MarketTaskPipelineTest, ShimPlaceContentsThroughInstallAndUninstall) {
  // A program outside every bin folder, used as the target of the link case.
  const fs::path users_program = sandbox().root() / "opt" / "claude-2.1";
  write_file(users_program, "#!/bin/sh\necho the user's claude\n");
  fs::permissions(users_program, fs::perms(0755));
  kClaude.offer(kClaudeV1);
  profiles_ = nullptr;
  // Our shim text for the current version; it is also what claude.cmd must hold in every case.
  const std::string our_shim = claude_posix_shim_text(kClaude.prepared().string());
  // A prepared path under an older version folder, used to build a shim of ours that points at an
  // earlier install.
  const fs::path earlier_version = kClaude.install_dir() / "0.9.0" / kClaude.file_name;
  // Builds a put function that writes the given text at the place and makes it executable with
  // mode 0755.
  const auto program = [](std::string text) {
    return [text](const fs::path& place) {
      write_file(place, text);
      fs::permissions(place, fs::perms(0755));
    };
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> put;
    // users marks the cases whose file must survive install and uninstall and be named in the
    // note; the others are ours, so they are overwritten and then removed.
    bool users;
  };
  const Case cases[] = {
      {"our shim", program(our_shim), false},
      {"our shim of an earlier version",
       program(claude_posix_shim_text(earlier_version.string())), false},
      {"the user's wrapper of the shim's shape",
       program(claude_posix_shim_text("/opt/my-claude/bin/claude")), true},
      {"the user's program", program("#!/bin/sh\necho the user's own claude\n"), true},
      {"a link to the user's program",
       [&](const fs::path& place) {
         fs::create_directories(place.parent_path());
         fs::create_symlink(users_program, place);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own bin folder, bin-1 to bin-5, so nothing a case leaves behind is seen
    // by the next.
    const fs::path bin = sandbox().root() / ("bin-" + std::to_string(++n));
    const fs::path place = bin / "claude";
    set_env("TOVIMERA_BIN_DIR", bin.string());
    c.put(place);
    // The file state and the link flag are taken before any task runs, as the baseline the user's
    // file is compared with.
    const std::string before = testing::file_state(place);
    const bool linked = fs::is_symlink(place);
    const std::string note =
        c.users ? "；已保留用户自己的文件，未替换为托米拉的命令：" + place.string() : "";
    // The user's file is theirs just as it was: the same bytes and mode,
    // a link still a link.
    const auto expect_users_file_untouched = [&] {
      EXPECT_EQ(testing::file_state(place), before);
      EXPECT_EQ(fs::is_symlink(place), linked);
    };

    {
      Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
      const std::vector<Json> records = run(MarketAction::kInstall, "claude_code");
      EXPECT_EQ(records.back()["phase"], "installed") << records.back().dump();
      EXPECT_EQ(records.back()["message"], "已安装并校验，等待登录后自动刷新配置" + note);
    }
    // Preparing the bundle again through the Linux operations yields its message, which names the
    // kept file in the user's cases only.
    const Result<MarketBundleResult> bundle = prepare_market_bundle(*operations_, "claude_code");
    ASSERT_TRUE(bundle.ok()) << bundle.error();
    EXPECT_EQ(bundle->message.find(users_file_kept_text(place)) != std::string::npos, c.users)
        << bundle->message;
    // claude.cmd is written with our shim whatever the place held.
    EXPECT_EQ(read_file(bin / "claude.cmd"), our_shim);
    if (c.users) {
      expect_users_file_untouched();
    } else {
      EXPECT_TRUE(testing::is_plain_file(place));
      EXPECT_EQ(read_file(place), our_shim);
    }

    const std::vector<Json> records = run(MarketAction::kUninstall, "claude_code");
    EXPECT_EQ(records.back()["phase"], "uninstalled") << records.back().dump();
    // The uninstall message names the managed cache folder and ends with the same note in the
    // user's cases.
    EXPECT_EQ(records.back()["message"],
              "claude_code Windows uninstaller executed; removed managed bundle cache " +
                  kClaude.install_dir().string() + note);
    EXPECT_FALSE(fs::exists(bin / "claude.cmd"));
    if (c.users) {
      expect_users_file_untouched();
    } else {
      // symlink_status is used so that a dangling link left at the place would still count as
      // existing.
      EXPECT_FALSE(fs::exists(fs::symlink_status(place)));
    }
    // Nothing of the app is left to find; the user's file is still named.
    EXPECT_EQ(run(MarketAction::kUninstall, "claude_code").back()["message"],
              "未发现Claude Code托管安装或缓存，无需卸载" + note);
  }
}

TEST_F(MarketTaskPipelineTest, HermesAgentArchiveIsDeployedByItsScript) {
  const fs::path shim = testing::expect_program_at_test_path(testing::kHermesAgent);
  const fs::path archive = sandbox().root() / "mirror" / kHermes.file_name;
  // The archive's deploy script creates the file at TOVIMERA_HERMES_AGENT_APP_PATH, which the test
  // expects at the path expect_program_at_test_path returned.
  testing::write_zip(archive, {{"install-hermes-agent.ps1",
                                "mkdir -p \"$(dirname \"$TOVIMERA_HERMES_AGENT_APP_PATH\")\"\n"
                                "touch \"$TOVIMERA_HERMES_AGENT_APP_PATH\"\n"}});
  // The archive's own bytes are both offered and served, so verification matches them.
  const std::string bytes = read_file(archive);
  kHermes.offer(bytes);
  // A profile error makes the final message end with the login text checked below.
  profiles_->error = "please login first";
  Mirror mirror = mirror_replying(http_reply("200 OK", bytes));
  const std::vector<Json> records = run(MarketAction::kInstall, "hermes-agent");

  EXPECT_EQ(phases_of(records), (Phases{"queued", "checking_local", "downloading...", "verifying",
                                        "ready_to_install", "opening_installer", "installed"}));
  const Json ready = first_in_phase(records, "ready_to_install");
  // The deploy command starts with powershell.exe and is carried unchanged on the
  // opening_installer record and the final record.
  ASSERT_TRUE(ready["install_command"].is_array()) << ready.dump();
  EXPECT_EQ(ready["install_command"][0], "powershell.exe");
  const Json opening = first_in_phase(records, "opening_installer");
  // Opening the installer is progress 99, between ready's 98 and the final 100.
  EXPECT_EQ(opening["progress"], 99);
  EXPECT_EQ(opening["message"], "正在部署本地运行环境，请稍候");
  EXPECT_EQ(opening["install_command"], ready["install_command"]);
  const std::string message = records.back()["message"];
  EXPECT_TRUE(message.ends_with("; detected deployed Hermes Agent shim at " + shim.string() +
                                "；已安装；登录后会自动写入托米拉配置"))
      << message;
  EXPECT_EQ(records.back()["install_command"], ready["install_command"]);
  // The deploy script ran: the shim it touched now exists.
  EXPECT_TRUE(fs::exists(shim));
}

// The Codex Store package, registered for real by this platform's package
// registry: "Codex 桌面端" on the manager's records, "Codex" on the bundle's.
TEST_F(MarketTaskPipelineTest, CodexStorePackageIsInstalledAndThenReady) {
  // The generated package is not an official one, so the allow variable is set; the detect-disable
  // variable is cleared in case the environment holds it.
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  unset_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT");
  const fs::path package = sandbox().root() / "mirror" / kCodex.file_name;
  testing::write_appx(package, {.marker = sandbox().root() / "launched"});
  const std::string bytes = read_file(package);
  kCodex.offer(bytes);
  std::vector<Json> records;
  {
    Mirror mirror = mirror_replying(http_reply("200 OK", bytes));
    records = run(MarketAction::kInstall, "codex");
  }
  EXPECT_EQ(phases_of(records), (Phases{"queued", "checking_local", "downloading...", "verifying",
                                        "ready_to_install", "opening_installer", "installed"}));
  EXPECT_EQ(records[0]["display_name"], "Codex 桌面端");
  // Index 2 is the first progress record, after queued and checking_local.
  EXPECT_EQ(records[2]["display_name"], "Codex 桌面端") << "a progress record";
  EXPECT_EQ(first_in_phase(records, "verifying")["display_name"], "Codex");
  EXPECT_EQ(records.back()["display_name"], "Codex");
  const Json opening = first_in_phase(records, "opening_installer");
  EXPECT_EQ(opening["message"], "正在通过系统组件管理器安装，请稍候");
  ASSERT_TRUE(opening["install_command"].is_array());
  // The opening command must be recognised as a package install command.
  EXPECT_TRUE(is_appx_install_command(opening["install_command"].get<WindowsCommand>()));
  const std::string message = records.back()["message"];
  EXPECT_TRUE(
      message.ends_with("; detected installed Codex Store app；已安装并写入 Codex 配置：gpt-test"))
      << message;
  EXPECT_EQ(records.back()["install_command"], opening["install_command"]);

  // Deployed and launch ready: a second install only refreshes the profile.
  profiles_->error = "please login first";
  // This second install finds Codex deployed and goes from queued to installed; the profile step
  // still runs, as the second codex entry in calls shows.
  records = run(MarketAction::kInstall, "codex");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "installed"}));
  EXPECT_EQ(records.back()["message"], "已安装；登录后会自动写入 Codex 配置");
  EXPECT_EQ(records.back()["progress"], 100);
  EXPECT_EQ(profiles_->calls, (std::vector<std::string>{"codex", "codex"}));
}

// The official package, installed by a package manager that does not show
// it yet: the task leaves the installer to finish.
TEST_F(MarketTaskPipelineTest, AStorePackageNotYetRegisteredEndsInstallerStarted) {
  unset_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT");
  // manager_ is rebuilt on recording operations before any task starts, so this test's calls are
  // all recorded.
  auto operations = std::make_shared<testing::RecordingInstallerOperations>();
  operations->exit_code_answer = 2;  // never found registered
  manager_ = MarketManager(MarketTaskSettings{operations, {}});
  kCodex.offer(testing::kOfficialCodexX64PackageContent);
  Mirror mirror = mirror_replying(http_reply("200 OK", testing::kOfficialCodexX64PackageContent));
  const std::vector<Json> records = run(MarketAction::kInstall, "codex");

  // With no registration seen, the task ends in installer_started at progress 100, and no pid is
  // reported.
  EXPECT_EQ(phases_of(records),
            (Phases{"queued", "checking_local", "downloading...", "verifying", "ready_to_install",
                    "opening_installer", "installer_started"}));
  EXPECT_EQ(records.back()["progress"], 100);
  EXPECT_TRUE(records.back()["installer_pid"].is_null());
  const std::string message = records.back()["message"];
  EXPECT_TRUE(
      message.ends_with("waiting for Windows app registration detection；已安装并写入 "
                        "Codex 配置：gpt-test"))
      << message;
  // There is exactly one add_appx_package call among the recorded operations: the package was
  // added once.
  size_t added = 0;
  for (const testing::RecordedOperation& call : operations->calls) {
    added += call.operation == "add_appx_package";
  }
  EXPECT_EQ(added, 1u);
}

// Dravik's setup program is opened and left running: no profile is written.
TEST_F(MarketTaskPipelineTest, ASetupProgramIsOpenedAndLeftToTheUser) {
  const fs::path marker = sandbox().root() / "setup-ran";
  // The setup script writes the marker when run, so file_appears below proves it was really
  // launched.
  const std::string setup = "#!/bin/sh\necho opened > '" + marker.string() + "'\n";
  kDravik.offer(setup);
  std::vector<Json> records;
  {
    Mirror mirror = mirror_replying(http_reply("200 OK", setup));
    records = run(MarketAction::kInstall, "dravik");
  }
  EXPECT_EQ(phases_of(records),
            (Phases{"queued", "checking_local", "downloading...", "verifying", "ready_to_install",
                    "opening_installer", "installer_started"}));
  // Dravik's setup is opened with explorer.exe on the prepared path, on the ready, opening and
  // final records alike.
  const Json command = Json::array({"explorer.exe", kDravik.prepared().string()});
  EXPECT_EQ(first_in_phase(records, "ready_to_install")["install_command"], command);
  const Json opening = first_in_phase(records, "opening_installer");
  EXPECT_EQ(opening["message"], "正在打开系统安装引导，请稍候");
  EXPECT_EQ(opening["install_command"], command);
  const Json& started = records.back();
  EXPECT_EQ(started["message"], "已启动安装引导，请按安装器提示继续");
  EXPECT_EQ(started["install_command"], command);
  // A launched setup reports a positive process id.
  ASSERT_TRUE(started["installer_pid"].is_number());
  EXPECT_GT(started["installer_pid"].get<uint32_t>(), 0u);
  EXPECT_TRUE(testing::file_appears(marker));
  EXPECT_TRUE(profiles_->calls.empty());

  // The verified bundle is there now: reused, with no progress record.
  records = run(MarketAction::kInstall, "dravik");
  // The second install finds the verified file: checking_local leads straight to verifying, with
  // no download records, and the reuse message.
  EXPECT_EQ(phases_of(records), (Phases{"queued", "checking_local", "verifying", "ready_to_install",
                                        "opening_installer", "installer_started"}));
  EXPECT_EQ(first_in_phase(records, "verifying")["message"], "已复用本地安装包，正在校验完整性");
}

TEST_F(MarketTaskPipelineTest, AnInstallerThisPlatformDoesNotStartIsOnlyPrepared) {
  auto operations = std::make_shared<testing::RecordingInstallerOperations>();
  // pid_answer 0 makes the launch report no process, so the task ends in installer_started with a
  // null pid and the prepared-only message.
  operations->pid_answer = 0u;
  manager_ = MarketManager(MarketTaskSettings{operations, {}});
  const fs::path package = sandbox().root() / "packages" / kDravik.file_name;
  write_file(package, "the dravik setup program");
  kDravik.offer("the dravik setup program");
  // TOVIMERA_DRAVIK_BUNDLE_PATH points at a local copy of the offered bytes, so even an update
  // goes from downloading to verifying without a fetch; no mirror is set up.
  set_env("TOVIMERA_DRAVIK_BUNDLE_PATH", package.string());
  const std::vector<Json> records = run(MarketAction::kUpdate, "dravik");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "downloading", "verifying", "ready_to_install",
                                        "opening_installer", "installer_started"}));
  EXPECT_EQ(first_in_phase(records, "verifying")["message"], "已复用本地安装包，正在校验完整性");
  EXPECT_EQ(records.back()["message"], "安装器已准备完成；当前平台不执行 Windows 安装引导");
  EXPECT_TRUE(records.back()["installer_pid"].is_null());
  // The last recorded call was the setup launch.
  EXPECT_EQ(operations->calls.back().operation, "launch_setup_program");
}

TEST_F(MarketTaskPipelineTest, AFailedStepEndsTheTaskWithItsText) {
  kClaude.offer(kClaudeV1);
  // The mirror answers 404 with no body, so the update fails right after its first downloading
  // record.
  Mirror mirror = mirror_replying(http_reply("404 Not Found", ""));
  const std::vector<Json> records = run(MarketAction::kUpdate, "claude_code");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "downloading", "failed"}));
  const std::string error =
      "controlled mirror download failed: public=controlled mirror returned 404";
  Json failed = records.back();
  // updated_at varies from run to run, so it is zeroed; the rest of the record is compared as one
  // dump, key order included.
  failed["updated_at"] = 0;
  EXPECT_EQ(failed.dump(),
            R"({"app_id":"claude_code","action":"update","display_name":"Claude Code",)"
            R"("phase":"failed","progress":100,"downloaded_bytes":0,"total_bytes":null,)"
            R"("message":"更新任务失败：)" +
                error +
                R"(","install_command":null,)"
                R"("installer_pid":null,"error":")" +
                error + R"(","updated_at":0})");
  // Not busy any more.
  EXPECT_TRUE(manager_.start_uninstall(events_.sink, "claude_code")->accepted);
}

// The page's own Codex install at start-up and every install or update the
// page asks for, with an install folder no uninstall could ever clear: the
// task fails with the guard's words and nothing is written or fetched.
TEST_F(MarketTaskPipelineTest, AnInstallFolderUninstallCouldNeverClearFailsTheTask) {
  const testing::SandboxWorkingFolder working_folder;
  kCodex.offer(testing::kOfficialCodexX64PackageContent);
  kClaude.offer(kClaudeV1);
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  for (const fs::path& folder : testing::refused_install_folders()) {
    // The guard's refusal text is taken per folder from install_folder_refusal, and each failure
    // must begin with it.
    const std::string refusal = testing::install_folder_refusal(folder);
    // Both install folder variables point at the refused folder, so Codex and Claude Code tasks
    // alike meet the guard.
    set_env("TOVIMERA_CODEX_INSTALL_DIR", folder.string());
    set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", folder.string());
    for (const ConfiguredAppAction& task :
         {ConfiguredAppAction{&kCodex, MarketAction::kInstall},
          ConfiguredAppAction{&kCodex, MarketAction::kUpdate},
          ConfiguredAppAction{&kClaude, MarketAction::kInstall},
          ConfiguredAppAction{&kClaude, MarketAction::kUpdate}}) {
      SCOPED_TRACE(task.app->app_id + " " + std::string(market_action_text(task.action)) +
                   " into \"" + folder.string() + "\"");
      // The entries in reach before and after each task must be equal: the refusal writes nothing.
      const std::vector<std::string> before = testing::entries_in_reach();
      const std::vector<Json> records = run(task.action, task.app->app_id);
      EXPECT_EQ(phases_of(records), (Phases{"queued", "failed"}));
      ASSERT_FALSE(records.empty());
      EXPECT_TRUE(records.back()["error"].get<std::string>().starts_with(refusal))
          << records.back().dump();
      EXPECT_EQ(testing::entries_in_reach(), before);
    }
  }
  // No connection was made across all folders and tasks: nothing was ever fetched.
  EXPECT_EQ(mirror.server.connection_count(), 0u);
}

// A link at the versioned folder or at the version's downloads folder would
// lead what the install writes out of the install folder: the task fails
// before anything is fetched or written, with the guard's words for a link
// to the home folder, and the link's own words for a link elsewhere.
TEST_F(MarketTaskPipelineTest, ALinkAtAVersionOrDownloadsFolderFailsTheTask) {
  kClaude.offer(kClaudeV1);
  Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
  const fs::path install = sandbox().home() / "inst";
  const fs::path elsewhere = sandbox().root() / "elsewhere";
  fs::create_directories(elsewhere);
  set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", install.string());
  // The two link places tested: the versioned folder itself, and the version's folder under
  // .downloads.
  const fs::path version = install / kClaude.version;
  const fs::path downloads = install / ".downloads" / kClaude.version;
  const struct {
    fs::path link;
    fs::path target;
    std::string error;
  } cases[] = {
      {version, sandbox().home(), testing::install_folder_refusal(version)},
      {version, elsewhere, testing::linked_folder_refusal(version, elsewhere)},
      {downloads, sandbox().home(), testing::install_folder_refusal(downloads)},
  };
  for (const auto& c : cases) {
    // remove_all removes a link without following it, so each case starts from an empty install
    // folder and leaves the link target's contents alone.
    fs::remove_all(install);
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(c.target, c.link);
    for (MarketAction action : {MarketAction::kInstall, MarketAction::kUpdate}) {
      SCOPED_TRACE(c.link.string() + " -> " + c.target.string() + ", " +
                   std::string(market_action_text(action)));
      const std::vector<std::string> before = testing::entries_in_reach();
      const std::vector<Json> records = run(action, "claude_code");
      EXPECT_EQ(phases_of(records).back(), "failed");
      ASSERT_FALSE(records.empty());
      const std::string error = records.back()["error"].get<std::string>();
      // The error must contain the case's text, not necessarily start with it.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      const std::vector<std::string> after = testing::entries_in_reach();
      std::vector<std::string> added;
      // Only additions are checked; set_difference needs both lists sorted, so entries_in_reach
      // must return them that way.
      std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                          std::back_inserter(added));
      EXPECT_EQ(added, std::vector<std::string>{});
    }
  }
  // Nothing reached either link target: there is no app file in the home folder or in elsewhere.
  EXPECT_FALSE(fs::exists(sandbox().home() / kClaude.file_name));
  EXPECT_FALSE(fs::exists(elsewhere / kClaude.file_name));
  EXPECT_EQ(mirror.server.connection_count(), 0u);
}

// What an earlier install left behind a link at the versioned folder stays
// there: the uninstall says so and never reports the app gone.
TEST_F(MarketTaskPipelineTest, AnUninstallNeverLeavesTheAppsFilesBehindALink) {
  kClaude.offer(kClaudeV1);
  const fs::path install = sandbox().home() / "inst";
  const fs::path behind = sandbox().root() / "behind";
  // behind holds what an earlier install would leave: the app file and a bundle record.
  write_file(behind / kClaude.file_name, kClaudeV1);
  write_file(behind / "claude_code-bundle.json", "{}");
  fs::create_directories(install);
  fs::create_directory_symlink(behind, install / kClaude.version);
  set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", install.string());

  const std::vector<Json> records = run(MarketAction::kUninstall, "claude_code");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "uninstalling", "failed"}));
  ASSERT_FALSE(records.empty());
  // The failure names the link and its target and says the files were left; the file and the link
  // both survive.
  EXPECT_EQ(records.back()["error"],
            "failed to remove Claude Code managed bundle cache " + install.string() + ": " +
                (install / kClaude.version).string() + " is a link to " + behind.string() +
                ", which holds the app's files: they were left in place");
  EXPECT_EQ(read_file(behind / kClaude.file_name), kClaudeV1);
  EXPECT_TRUE(fs::is_symlink(install / kClaude.version));
}

// The app's place in the data folder is a link to a folder on another disk:
// the install writes through it, and the uninstall takes everything the
// install wrote there and the link with it, leaving the user's file.
TEST_F(MarketTaskPipelineTest, AnUninstallTakesWhatTheInstallWroteThroughALinkedInstallFolder) {
  kClaude.offer(kClaudeV1);
  const fs::path other_disk = sandbox().root() / "other-disk";
  write_file(other_disk / "notes.txt", "the user's notes");
  // The install folder itself is a link to a folder on another disk, which already holds a file of
  // the user's.
  fs::create_directories(kClaude.install_dir().parent_path());
  fs::create_directory_symlink(other_disk, kClaude.install_dir());
  {
    Mirror mirror = mirror_replying(http_reply("200 OK", kClaudeV1));
    EXPECT_EQ(phases_of(run(MarketAction::kInstall, "claude_code")).back(), "installed");
  }
  EXPECT_EQ(read_file(other_disk / kClaude.version / kClaude.file_name), kClaudeV1);

  const std::vector<Json> records = run(MarketAction::kUninstall, "claude_code");
  EXPECT_EQ(phases_of(records), (Phases{"queued", "uninstalling", "uninstalled"}));
  // After the uninstall only notes.txt remains on the other disk, and the link at install_dir is
  // gone.
  EXPECT_EQ(testing::names_in(other_disk), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(read_file(other_disk / "notes.txt"), "the user's notes");
  EXPECT_FALSE(fs::exists(fs::symlink_status(kClaude.install_dir())));
}

// The shell closes while the bundle downloads: the progress records that no
// longer reach it are passed over, the download completes, and the first
// phase that cannot be sent ("verifying") ends the task. The failed record
// is kept, though it cannot be sent either.
TEST_F(MarketTaskPipelineTest, APhaseThatCannotBeSentEndsTheTask) {
  // 4000 bytes are served in two parts: the first 1000 with a Content-Length of 4000, then the
  // rest only after release, so the download is under way while the sink is closed.
  const std::string body(4000, 'c');
  kClaude.offer(body);
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n";
  Mirror mirror({{testing::read_request(), testing::send(head + body.substr(0, 1000)),
                  testing::await_release(), testing::send(body.substr(1000))}});
  // start_install is called directly, not through run, since run would wait for a final record
  // while the mirror still holds the rest back.
  ASSERT_TRUE(manager_.start_install(events_.sink, profiles_, "claude_code")->accepted);
  ASSERT_TRUE(testing::eventually([&] {
    bool downloading = false;
    // A record with nonzero downloaded_bytes among those taken means the first part has been read.
    for (const Json& record : events_.take()) downloading |= record["downloaded_bytes"] != 0;
    return downloading;
  })) << "the task never reported a download under way";
  // The sink is closed first and the mirror released after, so the rest of the body arrives only
  // once the shell is gone.
  events_.sink->close();
  mirror.server.release();

  std::vector<MarketTaskStatus> tasks;
  // Waits until the one task is no longer active; it is kept with phase failed even though that
  // record could not be sent.
  EXPECT_TRUE(testing::eventually([&] {
    tasks = manager_.tasks();
    return tasks.size() == 1 && !is_active_task_phase(tasks[0].phase);
  })) << "the task never ended";
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].phase, "failed");
  EXPECT_EQ(tasks[0].error, std::string(kEventSinkClosedText));
  EXPECT_EQ(tasks[0].message, "安装任务失败：" + std::string(kEventSinkClosedText));
  // The download still completed, so the full body is at the prepared path, and the profile step
  // never ran.
  EXPECT_EQ(read_file(kClaude.prepared()), body);
  EXPECT_TRUE(profiles_->calls.empty());
}

}  // namespace
}  // namespace tovimera
