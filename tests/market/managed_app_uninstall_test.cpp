// Uninstall in the sandbox home: what counts as present, the scripts carried
// out for real (processes stopped, folders and shims removed), the dry run,
// the exit-code texts, the bundle cache inside and outside the data folder
// and behind a link at its place, and the status afterwards.
#include "market/managed_app_uninstall.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "bundle_fixtures.h"
#include "common/io_error.h"
#include "common/sha256.h"
#include "market/app_catalogue.h"
#include "market/bundle_prepare.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/powershell_invocation.h"
#include "market/uninstall_scripts.h"
#include "platform/linux_installer_operations.h"
#include "platform/process.h"
#include "platform/process_table.h"
#include "platform/appx_fixture.h"
#include "platform/appx_registry.h"
#include "support/eventually.h"
#include "support/immutable_file.h"
#include "support/market_settings.h"
#include "support/recording_installer_operations.h"
#include "support/refused_install_folders.h"
#include "support/sandbox.h"
#include "support/stopped_child.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::flags_of;
using testing::names_in;
using testing::read_file;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

fs::path home() { return sandbox().home(); }
fs::path local() { return home() / "AppData" / "Local"; }
fs::path cache_of(std::string_view folder) { return home() / ".tovimera" / folder; }

// The real operations, every process stop confined to this sandbox: tests
// run beside other people's processes, which may share a name. The stops
// asked for are kept as asked.
class SandboxOperations : public LinuxInstallerOperations {
 public:
  SandboxOperations() : LinuxInstallerOperations("x64", 2s) {}

  std::vector<ProcessStop> stops;
  std::vector<AppxPackageRemoval> appx_removals;

  Result<int> stop_processes_by_name(const ProcessStop& stop,
                                     const WindowsCommand& command) override {
    stops.push_back(stop);
    const std::string root = sandbox().root().string();
    ProcessStop confined{stop.names, {}, {}};
    if (stop.path_patterns.empty()) confined.path_patterns = {root + "/*"};
    for (const std::string& pattern : stop.path_patterns) {
      confined.path_patterns.push_back(root + pattern);
    }
    return LinuxInstallerOperations::stop_processes_by_name(confined, command);
  }
  Result<int> remove_appx_package(const AppxPackageRemoval& removal,
                                  const WindowsCommand& command) override {
    appx_removals.push_back(removal);
    return LinuxInstallerOperations::remove_appx_package(removal, command);
  }
};

// A copy of the real sleep program at `path`, running.
ChildProcess run_sleep_as(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
  Result<ChildProcess> child = ChildProcess::spawn({.command = {path.string(), "30"}});
  EXPECT_TRUE(child.ok()) << child.error();
  // The name is the executable's once exec has happened.
  EXPECT_TRUE(testing::eventually([&] {
    std::optional<ProcessEntry> entry = read_process_entry(child->pid());
    return entry && entry->name == path.filename();
  })) << path << " never started";
  return std::move(child).value();
}

std::string script_of(std::string_view app_id, std::string_view arch = "x64") {
  return uninstall_script(app_id, arch).value().text;
}

// A prepared bundle and its receipt in the app's default bundle cache.
void put_bundle_cache(std::string_view folder, std::string_view app_id) {
  write_file(cache_of(folder) / "1.0.0" / "setup.exe", "bundle");
  write_file(cache_of(folder) / "1.0.0" / (std::string(app_id) + "-bundle.json"), "{}");
  write_file(cache_of(folder) / ".downloads" / "1.0.0" / "setup.exe", "bundle");
}

class ManagedAppUninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Codex configured as the official x64 Store package, so its rule passes.
    set_env("TOVIMERA_CODEX_VERSION", kCodexOfficialChannel);
    set_env("TOVIMERA_CODEX_SHA256", testing::kOfficialCodexX64PackageSha256);
    set_env("TOVIMERA_CODEX_EXECUTABLE_NAME", "codex.msix");
  }

  Result<ManagedAppBundleStatus> uninstall(std::string_view app_id) {
    return uninstall_managed_app(recording_, app_id);
  }

  RecordingInstallerOperations recording_;
};

TEST_F(ManagedAppUninstallTest, NothingPresentRunsNothing) {
  const struct {
    const char* app_id;
    const char* display_name;
  } apps[] = {{"codex", "Codex"}, {"openclaw", "OpenClaw"}, {"dravik", "Dravik"},
              {"claude_code", "Claude Code"}, {"hermes_agent", "Hermes Agent"}};
  for (const auto& app : apps) {
    const Result<ManagedAppBundleStatus> status = uninstall(app.app_id);
    ASSERT_TRUE(status.ok()) << app.app_id << ": " << status.error();
    EXPECT_EQ(status->message, std::string("未发现") + app.display_name + "托管安装或缓存，无需卸载");
    EXPECT_EQ(flags_of(*status), "0 0 0 0 0 1") << app.app_id;
    EXPECT_TRUE(status->command.empty()) << app.app_id;
  }
  EXPECT_TRUE(recording_.calls.empty());
  EXPECT_EQ(uninstall("gemini").error(), "unknown market app: gemini");
}

TEST_F(ManagedAppUninstallTest, AnAppFoundWithoutItsCacheRunsTheScriptOnly) {
  const fs::path program = sandbox().root() / "installed" / "OpenClaw Desktop.exe";
  write_file(program, "#!/bin/sh\n");
  set_env("TOVIMERA_OPENCLAW_APP_PATH", program.string());
  const Result<ManagedAppBundleStatus> status = uninstall("openclaw");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "openclaw Windows uninstaller executed; managed bundle cache was "
                             "already absent: " + cache_of("openclaw-bundle").string());
  ASSERT_FALSE(recording_.calls.empty());
  EXPECT_EQ(recording_.calls.front().operation, "stop_processes_by_name");
  EXPECT_EQ(recording_.calls.front().windows_command, powershell_command(script_of("openclaw")));
}

TEST_F(ManagedAppUninstallTest, DravikIsStoppedAndRemovedForReal) {
  put_bundle_cache("dravik-bundle", "dravik");
  const fs::path program_dir = local() / "Programs" / "Dravik";
  ChildProcess dravik = run_sleep_as(program_dir / "Dravik");
  testing::StoppedAtScopeEnd stop_dravik(dravik);
  const fs::path start_menu = home() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs";
  write_file(start_menu / "Dravik.lnk", "shortcut");
  write_file(start_menu / "Other.lnk", "someone else's shortcut");
  write_file(home() / "Desktop" / "Dravik.lnk", "shortcut");
  write_file(local() / "Programs" / "Other" / "other.exe", "another program");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "dravik Windows uninstaller executed; removed managed bundle cache " +
                                 cache_of("dravik-bundle").string());
  EXPECT_EQ(*dravik.wait(), 128 + SIGTERM);
  EXPECT_EQ(operations.stops,
            (std::vector<ProcessStop>{ProcessStop{{"Dravik", "Dravik Dev", "Dravik Beta"}, {}, {}}}));
  EXPECT_FALSE(fs::exists(program_dir));
  EXPECT_FALSE(fs::exists(start_menu / "Dravik.lnk"));
  EXPECT_FALSE(fs::exists(home() / "Desktop" / "Dravik.lnk"));
  EXPECT_FALSE(fs::exists(cache_of("dravik-bundle")));
  EXPECT_EQ(read_file(start_menu / "Other.lnk"), "someone else's shortcut");
  EXPECT_EQ(read_file(local() / "Programs" / "Other" / "other.exe"), "another program");

  // Gone for good: a second uninstall finds nothing.
  EXPECT_EQ(uninstall_managed_app(operations, "dravik")->message,
            "未发现Dravik托管安装或缓存，无需卸载");
}

TEST_F(ManagedAppUninstallTest, DryRunShowsTheCommandAndStillRemovesTheCache) {
  put_bundle_cache("dravik-bundle", "dravik");
  write_file(local() / "Programs" / "Dravik" / "Dravik.exe", "the program");
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  const Result<ManagedAppBundleStatus> status = uninstall("dravik");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message,
            "uninstaller dry run: powershell.exe -NoProfile -ExecutionPolicy Bypass -Command " +
                script_of("dravik") + "; removed managed bundle cache " +
                cache_of("dravik-bundle").string());
  EXPECT_TRUE(recording_.calls.empty());
  EXPECT_TRUE(fs::exists(local() / "Programs" / "Dravik" / "Dravik.exe"));
  EXPECT_FALSE(fs::exists(cache_of("dravik-bundle")));
}

TEST_F(ManagedAppUninstallTest, ExitCodeTextsAndTheCacheThatStays) {
  // Codex counts as present by its alias; the Store package script runs.
  write_file(local() / "Microsoft" / "WindowsApps" / "Codex.exe", "alias");
  put_bundle_cache("codex-bundle", "codex");
  const struct {
    Result<int> answer;
    std::string error;
  } cases[] = {
      {1, "codex uninstaller exited with exit code: 1"},
      {static_cast<int>(0xC0000005u), "codex uninstaller exited with exit code: 0xc0000005"},
      {Error{"No such file or directory (os error 2)"},
       "failed to run codex uninstaller: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    recording_.exit_code_answer = c.answer;
    EXPECT_EQ(uninstall("codex").error(), c.error);
    EXPECT_EQ(read_file(cache_of("codex-bundle") / "1.0.0" / "setup.exe"), "bundle") << c.error;
  }
  recording_.calls.clear();
  recording_.exit_code_answer = 0;
  const Result<ManagedAppBundleStatus> status = uninstall("codex");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "codex Windows uninstaller executed; removed managed bundle cache " +
                                 cache_of("codex-bundle").string());
  EXPECT_EQ(recording_.only_call().arguments,
            testing::OperationArguments(AppxPackageRemoval{"OpenAI.Codex"}));
}

TEST_F(ManagedAppUninstallTest, FailuresInsideSilencedScriptsArePassedOver) {
  put_bundle_cache("dravik-bundle", "dravik");
  recording_.exit_code_answer = 1;
  const Result<ManagedAppBundleStatus> status = uninstall("dravik");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message.substr(0, 33), "dravik Windows uninstaller execut");
  EXPECT_EQ(recording_.calls.size(), 1u + 3u + 2u);
}

TEST_F(ManagedAppUninstallTest, CodexOnArm64RemovesOnlyTheLoosePayload) {
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  put_bundle_cache("codex-bundle", "codex");
  const fs::path stage = local() / ".tovimera" / "codex-bundle";
  write_file(stage / "1.0.0" / "CodexLooseApp" / "Codex.exe", "payload");
  write_file(stage / "old" / "deeper" / "CodexLooseApp" / "Codex.exe", "payload");
  write_file(stage / "1.0.0" / "codex.msix", "the package");
  fs::create_directories(sandbox().root() / "elsewhere" / "CodexLooseApp");
  fs::create_directory_symlink(sandbox().root() / "elsewhere", stage / "link");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "codex");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message.substr(0, 34), "codex Windows uninstaller executed");
  EXPECT_TRUE(operations.appx_removals.empty()) << "the Store package stays";
  EXPECT_FALSE(fs::exists(stage / "1.0.0" / "CodexLooseApp"));
  EXPECT_FALSE(fs::exists(stage / "old" / "deeper" / "CodexLooseApp"));
  EXPECT_EQ(read_file(stage / "1.0.0" / "codex.msix"), "the package");
  EXPECT_TRUE(fs::exists(sandbox().root() / "elsewhere" / "CodexLooseApp")) << "links not followed";
  EXPECT_FALSE(fs::exists(cache_of("codex-bundle")));
}

// A Claude Code bundle prepared from a local package, ready for its shim.
ManagedAppBundleStatus prepared_claude_code() {
  const std::string executable = "claude code executable";
  const fs::path package = sandbox().root() / "packages" / "claude.exe";
  write_file(package, executable);
  set_env("TOVIMERA_CLAUDE_CODE_BUNDLE_PATH", package.string());
  set_env("TOVIMERA_CLAUDE_CODE_SHA256", sha256_hex(executable));
  const ManagedBundleSpec spec = market_bundle_spec("claude_code", true).value();
  return prepare_bundle_from_path(spec, package).value();
}

TEST_F(ManagedAppUninstallTest, EveryClaudeCodeShimGoes) {
  fs::create_directories(local() / "Microsoft" / "WindowsApps");
  SandboxOperations operations;
  const ManagedAppBundleStatus prepared = prepared_claude_code();
  ASSERT_TRUE(install_claude_code_shim(operations, prepared).ok());
  const std::vector<fs::path> shims = claude_code_shim_files();
  ASSERT_EQ(shims.size(), 6u);
  for (const fs::path& shim : shims) ASSERT_TRUE(fs::exists(shim)) << shim;
  const fs::path user_path_file = home() / ".config" / "environment.d" / "60-tovimera.conf";
  const std::string user_path = read_file(user_path_file);

  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "claude_code");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message,
            "claude_code Windows uninstaller executed; removed managed bundle cache " +
                cache_of("claude-code-bundle").string());
  for (const fs::path& shim : shims) EXPECT_FALSE(fs::exists(shim)) << shim;
  EXPECT_FALSE(fs::exists(cache_of("claude-code-bundle")));
  EXPECT_EQ(read_file(user_path_file), user_path) << "uninstall never changes the PATH";
  EXPECT_EQ(uninstall_managed_app(operations, "claude_code")->message,
            "未发现Claude Code托管安装或缓存，无需卸载");

  // A shim left over in any one place still shows the app as present.
  write_file(local() / "Microsoft" / "WindowsApps" / "claude",
             claude_posix_shim_text(prepared.executable_path.value()));
  EXPECT_EQ(uninstall_managed_app(operations, "claude_code")->message.substr(0, 40),
            "claude_code Windows uninstaller executed");
  EXPECT_FALSE(fs::exists(local() / "Microsoft" / "WindowsApps" / "claude"));
}

TEST_F(ManagedAppUninstallTest, TheUsersOwnClaudeOutlivesInstallAndUninstall) {
  const fs::path bin = sandbox().root() / "bin";
  write_file(bin / "claude", "#!/bin/sh\necho the user's own claude\n");
  fs::permissions(bin / "claude", fs::perms(0755));
  set_env("TOVIMERA_BIN_DIR", bin.string());
  SandboxOperations operations;
  ASSERT_TRUE(install_claude_code_shim(operations, prepared_claude_code()).ok());
  EXPECT_EQ(read_file(bin / "claude"), "#!/bin/sh\necho the user's own claude\n");

  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "claude_code");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(names_in(bin), std::vector<std::string>{"claude"});
  EXPECT_EQ(read_file(bin / "claude"), "#!/bin/sh\necho the user's own claude\n");
  EXPECT_FALSE(fs::exists(local() / "TOVIMERA" / "bin" / "claude.cmd"));
  // Only the user's file is left: nothing of the app is found any more.
  EXPECT_EQ(uninstall_managed_app(operations, "claude_code")->message,
            "未发现Claude Code托管安装或缓存，无需卸载");
}

TEST_F(ManagedAppUninstallTest, HermesRuntimeStopsButTheUsersPythonRunsOn) {
  const fs::path runtime = local() / "TOVIMERA" / "hermes-agent";
  ChildProcess hermes = run_sleep_as(runtime / "runtime" / "python3.11");
  testing::StoppedAtScopeEnd stop_hermes(hermes);
  ChildProcess users = run_sleep_as(sandbox().root() / "usr" / "bin" / "python3.11");
  testing::StoppedAtScopeEnd stop_users(users);
  for (const char* shim : {"hermes.cmd", "hermes-agent.cmd", "hermes-acp.cmd"}) {
    write_file(local() / "TOVIMERA" / "bin" / shim, "@echo off\r\n");
  }
  write_file(local() / "TOVIMERA" / "bin" / "other.cmd", "another tool's shim");
  put_bundle_cache("hermes-agent-bundle", "hermes_agent");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "hermes_agent");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message,
            "hermes_agent Windows uninstaller executed; removed managed bundle cache " +
                cache_of("hermes-agent-bundle").string());
  EXPECT_EQ(*hermes.wait(), 128 + SIGTERM);
  EXPECT_FALSE(users.try_exit_code()->has_value()) << "the user's Python was stopped";
  EXPECT_FALSE(fs::exists(runtime));
  EXPECT_EQ(names_in(local() / "TOVIMERA" / "bin"), std::vector<std::string>{"other.cmd"});
  EXPECT_FALSE(fs::exists(cache_of("hermes-agent-bundle")));
}

TEST_F(ManagedAppUninstallTest, AnInstallFolderOfTheUsersOwnKeepsTheUsersFiles) {
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  const fs::path apps = home() / "Apps";
  set_env("TOVIMERA_DRAVIK_INSTALL_DIR", apps.string());
  write_file(apps / "notes.txt", "the user's notes");
  write_file(apps / "photos" / "a.jpg", "a photo");
  write_file(apps / "2.0.0" / "readme.txt", "a folder without our receipt");
  write_file(apps / "1.0.0" / "Dravik-Setup.exe", "bundle");
  write_file(apps / "1.0.0" / "dravik-bundle.json", "{}");
  write_file(apps / ".1.0.0.replaced-1-2-3" / "dravik-bundle.json", "{}");
  write_file(apps / ".downloads" / "1.0.0" / "Dravik-Setup.exe", "bundle");
  fs::create_directory_symlink(home(), apps / "link-home");

  const Result<ManagedAppBundleStatus> status = uninstall("dravik");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_NE(status->message.find("; removed managed bundle cache " + apps.string()),
            std::string::npos);
  EXPECT_EQ(names_in(apps), (std::vector<std::string>{"2.0.0", "link-home", "notes.txt", "photos"}));
  EXPECT_EQ(read_file(apps / "photos" / "a.jpg"), "a photo");

  // Holding only what the system wrote, the folder itself goes too.
  for (const char* user_entry : {"2.0.0", "link-home", "notes.txt", "photos"}) {
    fs::remove_all(apps / user_entry);
  }
  write_file(apps / "1.0.0" / "dravik-bundle.json", "{}");
  ASSERT_TRUE(uninstall("dravik").ok());
  EXPECT_FALSE(fs::exists(apps));
}

// In a folder of the user's, a version folder is known as the app's by its
// receipt: the receipt goes last, so a folder that could not be removed
// whole is still the app's to the next uninstall, which finishes it.
TEST_F(ManagedAppUninstallTest, AVersionFolderThatCannotGoWholeKeepsItsReceipt) {
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  const fs::path apps = home() / "Apps";
  set_env("TOVIMERA_DRAVIK_INSTALL_DIR", apps.string());
  write_file(apps / "notes.txt", "the user's notes");
  write_file(apps / "1.0.0" / "Dravik-Setup.exe", "bundle");
  write_file(apps / "1.0.0" / "dravik-bundle.json", "{}");
  std::optional<testing::ImmutableFile> locked =
      testing::ImmutableFile::make(apps / "1.0.0" / "pinned.dat", "cannot go");
  if (!locked) GTEST_SKIP() << "this machine cannot make a file that its owner cannot remove";

  const Result<ManagedAppBundleStatus> status = uninstall("dravik");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("cannot remove " + locked->path().string()), std::string::npos)
      << status.error();
  EXPECT_EQ(names_in(apps / "1.0.0"), (std::vector<std::string>{"dravik-bundle.json", "pinned.dat"}));

  locked.reset();
  ASSERT_TRUE(uninstall("dravik").ok());
  EXPECT_EQ(names_in(apps), std::vector<std::string>{"notes.txt"});
}

// A link at a program folder, the Hermes runtime or a shim is unlinked and
// never recursed through, wherever it leads: the folder or file behind it
// keeps everything, and the answer names it. With the link gone, nothing of
// the app is found through it any more.
TEST_F(ManagedAppUninstallTest, ALinkAtAProgramFolderIsUnlinkedAndWhereItLeadsIsKept) {
  const fs::path other_disk = sandbox().root() / "other-disk" / "app";
  const fs::path programs = local() / "Programs";
  write_file(programs / "Other" / "other.exe", "another program");
  const struct {
    const char* what;
    const char* app_id;
    const char* cache_folder;
    fs::path link;
    fs::path link_to;
  } cases[] = {
      {"Dravik moved to another disk", "dravik", "dravik-bundle", programs / "Dravik", other_disk},
      {"OpenClaw moved to another disk", "openclaw", "openclaw-bundle",
       programs / "OpenClaw Desktop", other_disk},
      {"the Hermes runtime", "hermes_agent", "hermes-agent-bundle",
       local() / "TOVIMERA" / "hermes-agent", other_disk},
      {"a Hermes shim", "hermes_agent", "hermes-agent-bundle",
       local() / "TOVIMERA" / "bin" / "hermes.cmd", other_disk / "hermes.cmd"},
      {"the home folder", "dravik", "dravik-bundle", programs / "Dravik", home()},
      {"a folder of the user's", "dravik", "dravik-bundle", programs / "Dravik Beta", home() / ".ssh"},
      {"its own Programs folder", "dravik", "dravik-bundle", programs / "Dravik Beta", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(other_disk);
    write_file(other_disk / "Dravik.exe", "the program");
    write_file(other_disk / "Photos" / "wedding.jpg", "the user's photo");
    write_file(other_disk / "hermes.cmd", "the user's own hermes");
    write_file(home() / ".ssh" / "id_ed25519", "the user's key");
    fs::create_directories(c.link.parent_path());
    const fs::path kept = fs::canonical(c.link.parent_path() / c.link_to);
    const std::vector<std::string> kept_names = names_in(kept);
    fs::create_symlink(c.link_to, c.link);
    put_bundle_cache(c.cache_folder, c.app_id);

    SandboxOperations operations;
    const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, c.app_id);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->message, std::string(c.app_id) + " Windows uninstaller executed; kept " +
                                   kept.string() + ": " + c.link.string() +
                                   " was a link to it; removed managed bundle cache " +
                                   cache_of(c.cache_folder).string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.link)));
    // The home folder loses the bundle cache, which was never behind the link.
    if (kept != fs::canonical(home())) {
      EXPECT_EQ(names_in(kept), kept_names);
    }
    EXPECT_EQ(read_file(other_disk / "Photos" / "wedding.jpg"), "the user's photo");
    EXPECT_EQ(read_file(other_disk / "hermes.cmd"), "the user's own hermes");
    EXPECT_EQ(read_file(home() / ".ssh" / "id_ed25519"), "the user's key");
    EXPECT_EQ(read_file(programs / "Other" / "other.exe"), "another program");
    EXPECT_EQ(uninstall_managed_app(operations, c.app_id)->message.substr(0, 9), "未发现");
  }
}

// Swaps two links, over and over, until it goes: from outside, the one at
// `place` keeps changing where it leads.
class LinkSwapper {
 public:
  LinkSwapper(const fs::path& place, const fs::path& twin)
      : thread_([this, place, twin] {
          while (!done_) {
            // Fails while the place is empty: the uninstall took the link.
            ::renameat2(AT_FDCWD, place.c_str(), AT_FDCWD, twin.c_str(), RENAME_EXCHANGE);
            std::this_thread::yield();
          }
        }) {}
  ~LinkSwapper() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// The uninstall never follows the link, so a link swapped for a twin that
// leads to the home folder while uninstalls run (the one place that a
// look, then a follow, would get wrong) is only ever unlinked.
TEST_F(ManagedAppUninstallTest, ALinkSwappedDuringTheUninstallIsOnlyEverUnlinked) {
  const fs::path place = local() / "Programs" / "Dravik";
  const fs::path twin = sandbox().root() / "twin";
  const fs::path other_disk = sandbox().root() / "other-disk" / "Dravik";
  write_file(other_disk / "Dravik.exe", "the program");
  write_file(home() / "keep.txt", "the user's file");
  fs::create_directories(place.parent_path());
  fs::create_directory_symlink(home(), twin);
  LinkSwapper swapper(place, twin);
  SandboxOperations operations;
  for (int round = 0; round < 40; ++round) {
    // Whichever twin the swapper left outside, the other goes in the place.
    const fs::path outside = fs::read_symlink(twin);
    fs::create_directory_symlink(outside == home() ? other_disk : home(), place);
    put_bundle_cache("dravik-bundle", "dravik");
    const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
    ASSERT_TRUE(status.ok()) << status.error();
    ASSERT_EQ(read_file(home() / "keep.txt"), "the user's file") << "round " << round;
  }
  EXPECT_EQ(read_file(other_disk / "Dravik.exe"), "the program");
}

// A removal the guard refuses is no failure that a silenced script passes
// over: the uninstall fails with the refusal's text, and the bundle cache
// stays, as after a failed script.
TEST_F(ManagedAppUninstallTest, ARemovalTheGuardRefusesFailsTheUninstall) {
  const struct {
    const char* app_id;
    const char* cache_folder;
    fs::path folder;  // a folder the script removes
    bool cache_stays;  // Claude Code's script takes its cache, a stage, first
  } cases[] = {
      {"dravik", "dravik-bundle", local() / "Programs" / "Dravik", true},
      {"hermes_agent", "hermes-agent-bundle", local() / "TOVIMERA" / "hermes-agent", true},
      {"claude_code", "claude-code-bundle", local() / ".tovimera" / "claude-code-bundle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app_id);
    // The user keeps a folder the system must never take inside it.
    const fs::path state = c.folder / "state";
    fs::create_directories(state);
    set_env("XDG_STATE_HOME", state.string());
    put_bundle_cache(c.cache_folder, c.app_id);

    SandboxOperations operations;
    const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, c.app_id);
    ASSERT_FALSE(status.ok()) << status->message;
    EXPECT_EQ(status.error(), testing::install_folder_refusal(c.folder) +
                                  "it is or holds the protected folder " + state.string());
    EXPECT_TRUE(fs::is_directory(state));
    EXPECT_EQ(fs::exists(cache_of(c.cache_folder) / "1.0.0" / "setup.exe"), c.cache_stays);
  }
}

// The sweep for the loose payload never walks through a link, at a stage or
// below it: a stage linked to the home folder leaves the user's folder of
// the payload's name alone. What the install staged beside its package in a
// linked bundle cache goes with the cache, by its receipt.
TEST_F(ManagedAppUninstallTest, TheLoosePayloadSweepNeverWalksThroughALink) {
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  write_file(home() / "projects" / "backup" / "CodexLooseApp" / "notes.txt", "the user's backup");
  const fs::path linked_stage = local() / ".tovimera" / "codex-bundle";
  fs::create_directories(linked_stage.parent_path());
  fs::create_directory_symlink(home(), linked_stage);
  const fs::path other_disk = sandbox().root() / "other-disk";
  write_file(other_disk / "1.0.0" / "codex.msix", "the package");
  write_file(other_disk / "1.0.0" / "codex-bundle.json", "{}");
  write_file(other_disk / "1.0.0" / "CodexLooseApp" / "Codex.exe", "the payload");
  write_file(other_disk / "notes.txt", "the user's notes");
  fs::create_directories(cache_of("codex-bundle").parent_path());
  fs::create_directory_symlink(other_disk, cache_of("codex-bundle"));

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "codex");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "codex Windows uninstaller executed; removed managed bundle cache " +
                                 cache_of("codex-bundle").string());
  EXPECT_EQ(read_file(home() / "projects" / "backup" / "CodexLooseApp" / "notes.txt"),
            "the user's backup");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linked_stage)));
  EXPECT_EQ(names_in(other_disk), std::vector<std::string>{"notes.txt"});
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache_of("codex-bundle"))));
}

// The install folder itself a link to a folder on another disk: install
// wrote through it, so the uninstall takes what it wrote from the folder it
// leads to and leaves the user's file there. The link at the data folder's
// place is the system's and goes; one the user named stays.
TEST_F(ManagedAppUninstallTest, ALinkedInstallFolderIsClearedWhereItLeads) {
  const fs::path other_disk = sandbox().root() / "other-disk" / "claude";
  // The script takes the link at the data folder's place, which is also a
  // stage of its own, and names the folder it keeps.
  const std::string kept_piece = "; kept " + fs::canonical(sandbox().root()).string() +
                                 "/other-disk/claude: " + cache_of("claude-code-bundle").string() +
                                 " was a link to it";
  const struct {
    const char* place;
    fs::path link;
    bool named_by_user;
    std::string script_pieces;
  } places[] = {
      {"the data folder's place", cache_of("claude-code-bundle"), false, kept_piece},
      {"a folder the user named", home() / "Apps" / "claude", true, ""},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.place);
    if (place.named_by_user) set_env("TOVIMERA_CLAUDE_CODE_INSTALL_DIR", place.link.string());
    fs::remove_all(other_disk);
    write_file(other_disk / "1.0.0" / "claude.exe", "claude code executable");
    write_file(other_disk / "1.0.0" / "claude_code-bundle.json", "{}");
    write_file(other_disk / ".downloads" / "1.0.0" / "claude.exe", "claude code executable");
    write_file(other_disk / "notes.txt", "the user's notes");
    fs::create_directories(place.link.parent_path());
    fs::create_directory_symlink(other_disk, place.link);

    SandboxOperations operations;
    const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "claude_code");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(status->message, "claude_code Windows uninstaller executed" + place.script_pieces +
                                   "; removed managed bundle cache " + place.link.string());
    EXPECT_EQ(names_in(other_disk), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(read_file(other_disk / "notes.txt"), "the user's notes");
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(place.link)), place.named_by_user);
  }
}

// What goes through a linked install folder is judged where it leads: a
// link to the home folder at the folder's place is refused whole, and one
// among the app's entries behind it fails the uninstall by name, the link
// kept so that what is left of the app can still be found.
TEST_F(ManagedAppUninstallTest, TheGuardJudgesWhatALinkedInstallFolderLeadsTo) {
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  write_file(home() / "keep.txt", "the user's file");
  const fs::path place = cache_of("claude-code-bundle");
  const std::string failure = "failed to remove Claude Code managed bundle cache " +
                              place.string() + ": ";
  fs::create_directories(place.parent_path());
  fs::create_directory_symlink(home(), place);
  Result<ManagedAppBundleStatus> status = uninstall("claude_code");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), failure + testing::install_folder_refusal(place) +
                                "it is or holds the protected folder " + home().string());

  fs::remove(place);
  const fs::path other_disk = sandbox().root() / "other-disk";
  write_file(other_disk / "1.0.0" / "claude_code-bundle.json", "{}");
  fs::create_directory_symlink(home(), other_disk / ".downloads");
  fs::create_directory_symlink(other_disk, place);
  status = uninstall("claude_code");
  ASSERT_FALSE(status.ok());
  const fs::path downloads = fs::canonical(other_disk) / ".downloads";
  EXPECT_EQ(status.error(), failure + testing::install_folder_refusal(downloads) +
                                "it is or holds the protected folder " + home().string());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(place)));
  EXPECT_EQ(read_file(home() / "keep.txt"), "the user's file");
}

TEST_F(ManagedAppUninstallTest, ADangerousInstallFolderIsRefusedWithNothingRemoved) {
  write_file(home() / "keep.txt", "the user's file");
  write_file(local() / "Programs" / "Dravik" / "Dravik.exe", "the program");
  fs::create_directories(home() / ".tovimera");
  fs::create_directory_symlink(home(), sandbox().root() / "link-to-home");
  const fs::path cases[] = {"/", home(), home() / ".tovimera", sandbox().root() / "link-to-home",
                            local()};
  for (const fs::path& folder : cases) {
    set_env("TOVIMERA_DRAVIK_INSTALL_DIR", folder.string());
    const Result<ManagedAppBundleStatus> status = uninstall("dravik");
    ASSERT_FALSE(status.ok()) << folder;
    const std::string start = "failed to remove Dravik managed bundle cache " + folder.string() + ": ";
    EXPECT_EQ(status.error().substr(0, start.size()), start) << folder;
  }
  EXPECT_TRUE(recording_.calls.empty()) << "nothing stopped or removed";
  EXPECT_EQ(read_file(home() / "keep.txt"), "the user's file");
}

TEST_F(ManagedAppUninstallTest, StatusAfterwards) {
  // With a URL and a digest, the mirror-available form; the expected digest stays.
  put_bundle_cache("hermes-agent-bundle", "hermes_agent");
  const std::string url = controlled_mirror_base_url() + "/hermes/hermes-agent-offline.zip";
  set_env("TOVIMERA_HERMES_AGENT_BUNDLE_URL", url);
  set_env("TOVIMERA_HERMES_AGENT_SHA256", std::string(64, 'A'));
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  Result<ManagedAppBundleStatus> status = uninstall("hermes_agent");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->app_id, "hermes_agent");
  EXPECT_EQ(status->bundle_kind, "archive_installer");
  EXPECT_EQ(flags_of(*status), "0 0 0 0 0 0");
  EXPECT_EQ(status->source_path, url);
  EXPECT_EQ(status->expected_sha256, std::string(64, 'A'));
  EXPECT_EQ(status->actual_sha256, std::nullopt);
  EXPECT_EQ(status->executable_path, std::nullopt);
  EXPECT_TRUE(status->command.empty());
  EXPECT_TRUE(status->enabled);

  // Without them, the placeholder form without its keep-alive command.
  put_bundle_cache("hermes-agent-bundle", "hermes_agent");
  testing::unset_env("TOVIMERA_HERMES_AGENT_BUNDLE_URL");
  status = uninstall("hermes_agent");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(flags_of(*status), "0 0 0 0 0 1");
  EXPECT_EQ(status->source_path, std::nullopt);
  EXPECT_TRUE(status->command.empty());
  EXPECT_EQ(status->message.substr(0, 21), "uninstaller dry run: ");
}

TEST_F(ManagedAppUninstallTest, AnUnofficialCodexIsRefusedBeforeAnything) {
  set_env("TOVIMERA_CODEX_SHA256", std::string(64, 'a'));
  put_bundle_cache("codex-bundle", "codex");
  const Result<ManagedAppBundleStatus> status = uninstall("codex");
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().find("Codex"), std::string::npos) << status.error();
  EXPECT_TRUE(recording_.calls.empty());
  EXPECT_TRUE(fs::exists(cache_of("codex-bundle")));
}

// Install writes where the kernel resolves the configured path, ".." after
// a link included; the uninstall empties that same folder by receipt, or
// that same program folder, and never the folder the text would name.
TEST_F(ManagedAppUninstallTest, DotDotAfterALinkLeadsWhereTheInstallWrote) {
  const fs::path root = sandbox().root() / "S";
  fs::create_directories(root / "data" / "u");
  fs::create_directory_symlink(root / "data" / "u", root / "link");
  const fs::path through_link = root / "link" / "..";
  const struct {
    const char* what;
    const char* variable;
    fs::path value;
    fs::path apps_file;   // where the kernel puts it: the install wrote it
    fs::path users_file;  // where the text would lead
  } cases[] = {
      {"the bundle cache", "TOVIMERA_DRAVIK_INSTALL_DIR", through_link / "shared" / "dravik",
       root / "data" / "shared" / "dravik" / "1.0.0" / "setup.exe",
       root / "shared" / "dravik" / "1.0.0" / "mine.txt"},
      {"the program folder", "LOCALAPPDATA", through_link / "localapp",
       root / "data" / "localapp" / "Programs" / "Dravik" / "Dravik.exe",
       root / "localapp" / "Programs" / "Dravik" / "mine.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_env(c.variable, c.value.string());
    write_file(c.apps_file, "the app");
    write_file(c.apps_file.parent_path() / "dravik-bundle.json", "{}");
    write_file(c.users_file, "the user's file");

    SandboxOperations operations;
    const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_FALSE(fs::exists(c.apps_file.parent_path()));
    EXPECT_EQ(read_file(c.users_file), "the user's file");
    EXPECT_EQ(uninstall_managed_app(operations, "dravik")->message.substr(0, 9), "未发现");
  }
}

// An entry a removal cannot take ends the uninstall failed, naming it: the
// rest of the folder went, the bundle cache stays as after a failed script,
// and the app is still found, so that the user can try again.
TEST_F(ManagedAppUninstallTest, AnEntryThatCannotBeRemovedFailsTheUninstall) {
  put_bundle_cache("dravik-bundle", "dravik");
  const fs::path program_dir = local() / "Programs" / "Dravik";
  write_file(program_dir / "resources" / "app.asar", "the app");
  std::optional<testing::ImmutableFile> locked =
      testing::ImmutableFile::make(program_dir / "Dravik.exe", "the program");
  if (!locked) GTEST_SKIP() << "this machine cannot make a file that its owner cannot remove";

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
  ASSERT_FALSE(status.ok()) << status->message;
  EXPECT_EQ(status.error(),
            "cannot remove " + (program_dir / "Dravik.exe").string() + ": " + os_error_text(EPERM));
  EXPECT_EQ(names_in(program_dir), std::vector<std::string>{"Dravik.exe"});
  EXPECT_EQ(read_file(cache_of("dravik-bundle") / "1.0.0" / "setup.exe"), "bundle");
  EXPECT_EQ(uninstall_managed_app(operations, "dravik").error(), status.error());
}

// Whatever the guard would refuse of the bundle cache, where its entries
// lead included, is found before anything is stopped or removed.
TEST_F(ManagedAppUninstallTest, ARefusedCacheEntryIsFoundBeforeAnythingIsRemoved) {
  const fs::path other_disk = sandbox().root() / "other-disk";
  write_file(other_disk / "1.0.0" / "dravik-bundle.json", "{}");
  write_file(other_disk / "1.0.0" / "setup.exe", "bundle");
  fs::create_directory_symlink(home(), other_disk / ".downloads");
  fs::create_directories(cache_of("dravik-bundle").parent_path());
  fs::create_directory_symlink(other_disk, cache_of("dravik-bundle"));
  write_file(local() / "Programs" / "Dravik" / "Dravik.exe", "the program");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
  ASSERT_FALSE(status.ok()) << status->message;
  EXPECT_EQ(status.error(), "failed to remove Dravik managed bundle cache " +
                                cache_of("dravik-bundle").string() + ": " +
                                testing::install_folder_refusal(fs::canonical(other_disk) / ".downloads") +
                                "it is or holds the protected folder " + home().string());
  EXPECT_TRUE(operations.stops.empty()) << "nothing stopped";
  EXPECT_EQ(read_file(local() / "Programs" / "Dravik" / "Dravik.exe"), "the program");
  EXPECT_EQ(read_file(other_disk / "1.0.0" / "setup.exe"), "bundle");
}

// A link to another of the app's own folders only goes as a link, but the
// next step takes that folder: the answer keeps no word of it.
TEST_F(ManagedAppUninstallTest, TheKeptPieceNamesOnlyWhatIsStillThere) {
  const fs::path programs = local() / "Programs";
  write_file(programs / "Dravik Beta" / "Dravik Beta.exe", "the beta");
  fs::create_directory_symlink("Dravik Beta", programs / "Dravik");
  put_bundle_cache("dravik-bundle", "dravik");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "dravik");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "dravik Windows uninstaller executed; removed managed bundle cache " +
                                 cache_of("dravik-bundle").string());
  EXPECT_EQ(names_in(programs), std::vector<std::string>{});
}

// A link called as the loose payload is unlinked like any other link the
// uninstall meets, and named with the folder it kept.
TEST_F(ManagedAppUninstallTest, ALinkCalledAsTheLoosePayloadIsUnlinkedAndNamed) {
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  put_bundle_cache("codex-bundle", "codex");
  const fs::path elsewhere = sandbox().root() / "elsewhere";
  write_file(elsewhere / "notes.txt", "the user's notes");
  const fs::path link = local() / ".tovimera" / "codex-bundle" / "1.0.0" / "CodexLooseApp";
  fs::create_directories(link.parent_path());
  fs::create_directory_symlink(elsewhere, link);

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "codex");
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(status->message, "codex Windows uninstaller executed; kept " +
                                 fs::canonical(elsewhere).string() + ": " + link.string() +
                                 " was a link to it; removed managed bundle cache " +
                                 cache_of("codex-bundle").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_file(elsewhere / "notes.txt"), "the user's notes");
}

// The Store package's removal refused by the guard ends the uninstall with
// the refusal's own text, not as an exit code.
TEST_F(ManagedAppUninstallTest, ARefusedStorePackageRemovalFailsWithItsText) {
  const fs::path root = sandbox().root();
  testing::write_appx(root / "Codex.msix", {.marker = root / "m"});
  ASSERT_TRUE(appx_registry_add(root / "Codex.msix", "x64").ok());
  const fs::path package = appx_registry_dir() / "OpenAI.Codex";
  const fs::path state = package / "package" / "state";
  fs::create_directories(state);
  set_env("XDG_STATE_HOME", state.string());
  put_bundle_cache("codex-bundle", "codex");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "codex");
  ASSERT_FALSE(status.ok()) << status->message;
  EXPECT_EQ(status.error(), testing::install_folder_refusal(package) +
                                "it is or holds the protected folder " + state.string());
  EXPECT_EQ(read_file(cache_of("codex-bundle") / "1.0.0" / "setup.exe"), "bundle");
}

// What says a Store package is installed, its record, goes last: a
// package that cannot be removed whole stays registered, the uninstall
// fails naming what stayed, and the next one, once that can go, removes the
// rest and then the record.
TEST_F(ManagedAppUninstallTest, AStorePackageThatCannotGoWholeStaysRegistered) {
  const fs::path root = sandbox().root();
  testing::write_appx(root / "Codex.msix", {.marker = root / "m"});
  const Result<AppxRegistration> added = appx_registry_add(root / "Codex.msix", "x64");
  ASSERT_TRUE(added.ok()) << added.error();
  const fs::path pinned = added->install_location / "app" / "resources" / "pinned.dat";
  std::optional<testing::ImmutableFile> locked = testing::ImmutableFile::make(pinned, "cannot go");
  if (!locked) GTEST_SKIP() << "this machine cannot make a file that its owner cannot remove";
  put_bundle_cache("codex-bundle", "codex");

  SandboxOperations operations;
  const Result<ManagedAppBundleStatus> status = uninstall_managed_app(operations, "codex");
  ASSERT_FALSE(status.ok()) << status->message;
  EXPECT_EQ(status.error(), "cannot remove " + pinned.string() + ": " + os_error_text(EPERM));
  EXPECT_TRUE(appx_registry_query("OpenAI.Codex")->has_value());
  EXPECT_TRUE(fs::exists(added->applications[0].aliases[0]));
  EXPECT_EQ(read_file(cache_of("codex-bundle") / "1.0.0" / "setup.exe"), "bundle");

  locked.reset();
  const Result<ManagedAppBundleStatus> again = uninstall_managed_app(operations, "codex");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_FALSE(appx_registry_query("OpenAI.Codex")->has_value());
  EXPECT_FALSE(fs::exists(fs::symlink_status(appx_registry_dir() / "OpenAI.Codex")));
  EXPECT_FALSE(fs::exists(added->applications[0].aliases[0]));
  EXPECT_EQ(operations.appx_removals.size(), 2u);
}

}  // namespace
}  // namespace tovimera
