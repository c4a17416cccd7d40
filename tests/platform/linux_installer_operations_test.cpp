/*
 * Tests for LinuxInstallerOperations, which answers Windows installer requests on Linux: Store
 * package add, query, launch and remove; archive expansion with its script; setup programs; user
 * PATH entries; stopping processes; and tree removal. Each test builds its fixtures (msix
 * packages, zip archives, shell scripts) inside the sandbox root and home, then checks the answer
 * and the files left behind. Answers come in three forms: a failed Result for refusals and missing
 * programs, a ProcessOutput with exit code and captured streams, or a plain value such as an exit
 * code or TreeRemovalOutcome. Calls inside a test depend on their order, and environment overrides
 * set with testing::set_env steer the build number and XDG_STATE_HOME.
 */
#include "platform/linux_installer_operations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/appx_fixture.h"
#include "platform/file_appears.h"
#include "platform/appx_registry.h"
#include "platform/user_path.h"
#include "platform/zip_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ZipEntry;

// The Windows text is not run on this platform; any command will do.
const WindowsCommand kWindowsText = {"powershell.exe", "-NoProfile", "-Command", "(not run)"};

// The log a Store package add writes its one-line outcome to; the tests read it after each add to
// see which outcome it recorded.
fs::path summary_path() { return testing::sandbox().home() / ".tovimera" / "logs" / "market" / "codex" / "install-summary.log"; }

// Pairs a package file with the package name and summary log that every Store test here uses.
AppxPackageInstall codex_install(const fs::path& package) {
  return {package, "OpenAI.Codex", summary_path()};
}

TEST(LinuxInstallerOperations, TheStorePackageIsInstalledQueriedLaunchedAndRemoved) {
  const fs::path root = testing::sandbox().root();
  testing::AppxFixture fixture{.marker = root / "launched.txt"};
  testing::write_appx(root / "Codex.msix", fixture);
  LinuxInstallerOperations operations("x64");
  // The publisher id is computed rather than written out, so the expected full name follows
  // whatever appx_publisher_id yields for this subject.
  const std::string publisher_id = appx_publisher_id("CN=Tovimera Test Publisher");
  const std::string full_name = "OpenAI.Codex_26.616.10790.0_x64__" + publisher_id;

  // Before any add, the query answers 2 for an absent package; after the add it answers 0.
  EXPECT_EQ(*operations.query_appx_package({"OpenAI.Codex"}, kWindowsText), 2);
  Result<ProcessOutput> installed = operations.add_appx_package(codex_install(root / "Codex.msix"), kWindowsText);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->exit_code, 0) << installed->standard_error;
  EXPECT_EQ(installed->standard_output, "Codex Store package installed: " + full_name + "\n");
  EXPECT_EQ(testing::read_file(summary_path()), "Codex Store package installed: " + full_name + "\n");
  EXPECT_EQ(*operations.query_appx_package({"OpenAI.Codex"}, kWindowsText), 0);

  // A second add of the same package is no failure: exit code 0 and an "already installed" line
  // instead.
  Result<ProcessOutput> again = operations.add_appx_package(codex_install(root / "Codex.msix"), kWindowsText);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->exit_code, 0);
  EXPECT_EQ(again->standard_output, "Codex Store package already installed: " + full_name + "\n");

  // The launch target is the family name plus "!App". The launched app writes the fixture's marker
  // on its own, so file_appears waits for the file instead of checking it once.
  Result<uint32_t> launched = operations.launch_store_app({"OpenAI.Codex_" + publisher_id + "!App"}, kWindowsText);
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_TRUE(testing::file_appears(fixture.marker));

  // After removal the query is back to 2, the executable is gone and the launch fails. A second
  // removal of the now absent package still answers 0.
  EXPECT_EQ(*operations.remove_appx_package({"OpenAI.Codex"}, kWindowsText), 0);
  EXPECT_EQ(*operations.query_appx_package({"OpenAI.Codex"}, kWindowsText), 2);
  EXPECT_FALSE(fs::exists(windows_apps_dir() / "Codex.exe"));
  EXPECT_FALSE(operations.launch_store_app({"OpenAI.Codex_" + publisher_id + "!App"}, kWindowsText).ok());
  EXPECT_EQ(*operations.remove_appx_package({"OpenAI.Codex"}, kWindowsText), 0);
}

TEST(LinuxInstallerOperations, StorePackageFailuresAnswerAsTheScriptDoes) {
  const fs::path root = testing::sandbox().root();
  // The entry "../escape.txt" would land beside the sandbox root; the add must refuse it before
  // writing anything there.
  testing::write_appx(root / "hostile.msix",
                      {.marker = root / "m", .extra_entries = {{"../escape.txt", "evil"}}});
  testing::write_appx(root / "Codex.msix", {.marker = root / "m"});

  // A missing package file writes no summary: an earlier one stays for the reader.
  testing::write_file(summary_path(), "earlier summary\n");
  LinuxInstallerOperations operations("x64");
  Result<ProcessOutput> missing = operations.add_appx_package(codex_install(root / "nowhere.msix"), kWindowsText);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->exit_code, 1);
  EXPECT_EQ(missing->standard_error, "App package not found: " + (root / "nowhere.msix").string() + "\n");
  EXPECT_EQ(testing::read_file(summary_path()), "earlier summary\n");

  Result<ProcessOutput> hostile = operations.add_appx_package(codex_install(root / "hostile.msix"), kWindowsText);
  ASSERT_TRUE(hostile.ok());
  EXPECT_EQ(hostile->exit_code, 1);
  EXPECT_EQ(testing::read_file(summary_path()),
            "Add-AppxPackage failed: archive entry ../escape.txt is refused: the name holds \"..\"\n");
  EXPECT_FALSE(fs::exists(root / "escape.txt"));

  // Operations built for x86 refuse a package built for x64, and the refusal's words replace the
  // summary.
  Result<ProcessOutput> no_package = LinuxInstallerOperations("x86").add_appx_package(
      codex_install(root / "Codex.msix"), kWindowsText);
  ASSERT_TRUE(no_package.ok());
  EXPECT_EQ(no_package->exit_code, 1);
  EXPECT_EQ(testing::read_file(summary_path()),
            "Add-AppxPackage failed: the package is built for x64 and cannot run on x86\n");

  // 19040 is one below the required 19041. The add fails with exit code 1, and the later query
  // shows nothing was registered.
  testing::set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "19040");
  Result<ProcessOutput> old_build = operations.add_appx_package(codex_install(root / "Codex.msix"), kWindowsText);
  ASSERT_TRUE(old_build.ok());
  EXPECT_EQ(old_build->exit_code, 1);
  EXPECT_EQ(testing::read_file(summary_path()),
            "Codex Store package requires Windows 10 2004 / build 19041 or later; current build: 19040\n");
  EXPECT_EQ(*operations.query_appx_package({"OpenAI.Codex"}, kWindowsText), 2);
}

// Only the environment override is consulted. A leading "+" and surrounding spaces are accepted
// and printed without them. Letters, a negative, 4294967296 (one past the largest 32-bit unsigned
// value) and an empty value all end with a nonzero exit code.
TEST(LinuxInstallerOperations, TheBuildQueryAnswersOnlyWhatTheOverrideSays) {
  LinuxInstallerOperations operations;
  const std::pair<const char*, const char*> cases[] = {
      {"19041", "19041\n"}, {"+19041", "19041\n"}, {" 22631 ", "22631\n"}, {"abc", nullptr},
      {"-1", nullptr},      {"4294967296", nullptr}, {"", nullptr},
  };
  // With the variable unset there is no build to report: nonzero exit code and no output.
  Result<ProcessOutput> unset = operations.query_windows_build(kWindowsText);
  ASSERT_TRUE(unset.ok());
  EXPECT_NE(unset->exit_code, 0);
  EXPECT_EQ(unset->standard_output, "");
  for (const auto& [value, printed] : cases) {
    testing::set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", value);
    Result<ProcessOutput> answer = operations.query_windows_build(kWindowsText);
    ASSERT_TRUE(answer.ok());
    if (printed == nullptr) {
      EXPECT_NE(answer->exit_code, 0) << value;
    } else {
      EXPECT_EQ(answer->exit_code, 0) << value;
      EXPECT_EQ(answer->standard_output, printed) << value;
    }
  }
}

// Staging goes under the sandbox home. The mirror address is passed as an argument but never
// contacted by the fixture scripts.
ArchiveInstall hermes_install(const fs::path& archive) {
  return {archive, testing::sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "hermes-agent" / "package",
          "install-hermes-agent.ps1", {"-MirrorBase", "http://127.0.0.1:9999/bundles"}};
}

TEST(LinuxInstallerOperations, TheArchiveIsUnpackedIntoAFreshStagingFolderAndItsScriptRunWithItsArguments) {
  const fs::path root = testing::sandbox().root();
  const fs::path shim = testing::sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "bin" / "hermes.cmd";
  // The fixture's script records its arguments and leaves a shim; it fetches nothing.
  testing::write_zip(root / "hermes.zip",
                     {{"install-hermes-agent.ps1",
                       "here=$(dirname \"$0\")\n"
                       "printf '%s|' \"$@\" > \"$here/arguments.txt\"\n"
                       "mkdir -p '" + shim.parent_path().string() + "' && echo shim > '" + shim.string() + "'\n"
                       "echo installed hermes; echo note >&2\n"},
                      {"runtime/python/python3", "#!/bin/sh\n"}});
  // A file left in staging by an earlier run must be gone afterwards, which shows the folder is
  // emptied before unpacking.
  const ArchiveInstall install = hermes_install(root / "hermes.zip");
  testing::write_file(install.staging_dir / "stale.txt", "from an earlier run");

  // The script's standard output and error are captured separately. Its arguments arrive in order,
  // each followed by the "|" the fixture's printf adds.
  Result<ProcessOutput> output = LinuxInstallerOperations().expand_archive_and_install(install, kWindowsText);
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->exit_code, 0) << output->standard_error;
  EXPECT_EQ(output->standard_output, "installed hermes\n");
  EXPECT_EQ(output->standard_error, "note\n");
  EXPECT_EQ(testing::read_file(install.staging_dir / "arguments.txt"), "-MirrorBase|http://127.0.0.1:9999/bundles|");
  EXPECT_TRUE(fs::exists(install.staging_dir / "runtime" / "python" / "python3"));
  EXPECT_FALSE(fs::exists(install.staging_dir / "stale.txt"));
  EXPECT_EQ(testing::read_file(shim), "shim\n");
}

TEST(LinuxInstallerOperations, ArchiveFailuresEndWithTheirExitCodeAndWords) {
  const fs::path root = testing::sandbox().root();
  testing::write_zip(root / "no-script.zip", {{"readme.txt", "no installer here"}});
  // "link" points at the sandbox root, so the later entry "link/planted.txt" would be written
  // outside staging. The link must be refused before that entry is unpacked.
  testing::write_zip(root / "hostile.zip", {{"install-hermes-agent.ps1", "exit 0\n"},
                                            {"link", root.string(), ZipEntry::kLink},
                                            {"link/planted.txt", "evil"}});
  // From the staging folder, six links to itself and five climbs reach the
  // home folder: "M" would lead to ~/.ssh.
  testing::write_zip(root / "climbing.zip", {{"install-hermes-agent.ps1", "exit 0\n"},
                                             {"L", ".", ZipEntry::kLink},
                                             {"M", "L/L/L/L/L/L/../../../../../.ssh", ZipEntry::kLink}});
  // The script's own exit code 3 and its error text become the answer, not a generic failure.
  testing::write_zip(root / "failing.zip", {{"install-hermes-agent.ps1", "echo mirror unreachable >&2; exit 3\n"}});
  // missing.zip is never written, so reading it fails with exit code 1. Only the start of each
  // error is compared, since some messages go on past it.
  const struct {
    const char* archive;
    int exit_code;
    const char* error_start;
  } cases[] = {
      {"no-script.zip", 1, "Hermes installer script missing from archive\n"},
      {"hostile.zip", 1, "archive entry link is refused: its symbolic link points outside the destination"},
      {"climbing.zip", 1, "archive entry M is refused: its symbolic link points outside the destination"},
      {"failing.zip", 3, "mirror unreachable\n"},
      {"missing.zip", 1, "failed to read archive "},
  };
  LinuxInstallerOperations operations;
  for (const auto& c : cases) {
    Result<ProcessOutput> output = operations.expand_archive_and_install(hermes_install(root / c.archive), kWindowsText);
    ASSERT_TRUE(output.ok()) << c.archive;
    EXPECT_EQ(output->exit_code, c.exit_code) << c.archive;
    EXPECT_TRUE(output->standard_error.starts_with(c.error_start)) << c.archive << ": " << output->standard_error;
  }
  EXPECT_FALSE(fs::exists(root / "planted.txt"));
  // symlink_status sees the link itself, so even a dangling "M" left in staging would fail this
  // check.
  EXPECT_FALSE(fs::exists(fs::symlink_status(hermes_install(root / "climbing.zip").staging_dir / "M")));
}

TEST(LinuxInstallerOperations, ASetupProgramIsRunDirectlyWaitedForOrLaunchedAndForgotten) {
  const fs::path root = testing::sandbox().root();
  const fs::path setup = root / "bundle" / "OpenClaw Setup.exe";
  // A shell script with a space in its name stands in for the setup program. The second argument,
  // an explorer.exe command, is not run here.
  testing::write_file(setup, "#!/bin/sh\necho installing; echo done > '" + (root / "ran.txt").string() + "'\n");
  fs::permissions(setup, fs::perms(0755));
  LinuxInstallerOperations operations;

  // run_setup_program waits for the program and returns its exit code and output.
  Result<ProcessOutput> waited = operations.run_setup_program({setup}, {"explorer.exe", setup.string()});
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited->exit_code, 0);
  EXPECT_EQ(waited->standard_output, "installing\n");
  // The marker is removed so that only the launch below can bring it back.
  fs::remove(root / "ran.txt");

  // launch_setup_program returns a nonzero id at once without waiting, so the marker is polled
  // for.
  Result<uint32_t> launched = operations.launch_setup_program({setup}, {"explorer.exe", setup.string()});
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_GT(*launched, 0u);
  EXPECT_TRUE(testing::file_appears(root / "ran.txt"));

  // A missing program is a failed Result from both calls, not an exit code.
  EXPECT_FALSE(operations.run_setup_program({root / "missing.exe"}, kWindowsText).ok());
  EXPECT_FALSE(operations.launch_setup_program({root / "missing.exe"}, kWindowsText).ok());
}

TEST(LinuxInstallerOperations, PathStopAndRemovalAnswerWithExitCodes) {
  const fs::path home = testing::sandbox().home();
  LinuxInstallerOperations operations;
  const fs::path bin = home / "AppData" / "Local" / "TOVIMERA" / "bin";
  // Adding the same folder twice leaves a single PATH line in the user path file.
  EXPECT_EQ(operations.append_user_path_entry({bin}, kWindowsText)->exit_code, 0);
  EXPECT_EQ(operations.append_user_path_entry({bin}, kWindowsText)->exit_code, 0);
  EXPECT_EQ(testing::read_file(user_path_file()), "PATH=${PATH}:" + bin.string() + "\n");
  // A refused folder: exit code 1 with the refusal's reason as its error output.
  const Result<ProcessOutput> refused =
      operations.append_user_path_entry({"relative/bin"}, kWindowsText);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->exit_code, 1);
  EXPECT_EQ(refused->standard_error,
            "cannot add relative/bin to the user PATH: the folder is relative");

  // The name carries this test's pid, so no running process should match it. Stopping nothing
  // still answers 0.
  EXPECT_EQ(*operations.stop_processes_by_name({{"tovimera-no-such-process-" + std::to_string(::getpid())}, {}, {}},
                                               kWindowsText),
            0);

  const fs::path install = home / "AppData" / "Local" / "Programs" / "Dravik";
  testing::write_file(install / "Dravik", "bin");
  // A plain folder is removed whole, and the outcome lists no kept links.
  EXPECT_EQ(*operations.remove_tree({install}, kWindowsText), TreeRemovalOutcome{});
  EXPECT_FALSE(fs::exists(install));
  // A link goes alone and is named with where it led.
  fs::create_directory_symlink(home, install);
  EXPECT_EQ(*operations.remove_tree({install}, kWindowsText),
            (TreeRemovalOutcome{{KeptLink{install, fs::canonical(home)}}}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(install)));
  // The guard's refusal is no exit code a script could pass over.
  const Result<TreeRemovalOutcome> guarded = operations.remove_tree({home}, kWindowsText);
  ASSERT_FALSE(guarded.ok());
  EXPECT_EQ(guarded.error_code(), ErrorCode::kRefused);
  EXPECT_EQ(guarded.error(), "refusing to remove " + home.string() +
                                 ": it is or holds the protected folder " + home.string());
  EXPECT_TRUE(fs::exists(home / "AppData"));
}

// The guard's refusal of the package's folder is no exit code a script
// could report as "exited with 1": it is the answer, with its own text, and
// the package stays whole.
TEST(LinuxInstallerOperations, AStorePackageRemovalTheGuardRefusesAnswersWithItsText) {
  const fs::path root = testing::sandbox().root();
  testing::write_appx(root / "Codex.msix", {.marker = root / "m"});
  // The package is registered without LinuxInstallerOperations, so the removal is the only
  // operation call under test.
  ASSERT_TRUE(appx_registry_add(root / "Codex.msix", "x64").ok());
  const fs::path package = appx_registry_dir() / "OpenAI.Codex";
  const fs::path state = package / "package" / "state";
  fs::create_directories(state);
  // Pointing XDG_STATE_HOME inside the package folder makes that folder hold a protected one, so
  // the guard must refuse to remove it.
  testing::set_env("XDG_STATE_HOME", state.string());

  LinuxInstallerOperations operations;
  const Result<int> removed = operations.remove_appx_package({"OpenAI.Codex"}, kWindowsText);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error_code(), ErrorCode::kRefused);
  EXPECT_EQ(removed.error(), "refusing to remove " + package.string() +
                                 ": it is or holds the protected folder " + state.string());
  EXPECT_EQ(*operations.query_appx_package({"OpenAI.Codex"}, kWindowsText), 0);
  EXPECT_TRUE(fs::exists(windows_apps_dir() / "Codex.exe"));
}

}  // namespace
}  // namespace tovimera
