// Deployment runs fake installers (small scripts) for real through this
// platform's installer operations, both output streams captured.
#include "market/bundle_deployment.h"

#include <gtest/gtest.h>

#include "app_fixtures.h"
#include "common/text.h"
#include "market/bundle_inspection.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "market/installer_commands.h"
#include "platform/appx_fixture.h"
#include "platform/linux_installer_operations.h"
#include "platform/zip_fixture.h"
#include "support/market_settings.h"
#include "support/recording_installer_operations.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::app_spec;
using testing::expect_program_at_test_path;
using testing::flags_of;
using testing::install_program_by_hand;
using testing::prepared_path;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// Expected detail whenever a failed installer leaves nothing usable on either stream, including a
// run killed by a signal; it is compared verbatim inside the failure text.
constexpr const char* kNoDetail = "安装程序退出但没有返回详细错误，请查看诊断日志";

// Dravik's setup program: the script `body` as its verified local package.
ManagedBundleSpec dravik_with_setup(std::string_view body) {
  // Starts from the fixture's enabled optional Dravik spec, so only the package and digest are set
  // here.
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  // The digest covers this exact text, trailing newline included, so verification in ensured
  // matches the file written next.
  const std::string script = "#!/bin/sh\n" + std::string(body) + "\n";
  // The package sits outside install_dir, under the sandbox root. Deployment later runs the
  // prepared copy at prepared_path, which InstallerThatCannotStart shows by changing that file's
  // mode after ensured.
  const fs::path package = sandbox().root() / "packages" / spec.executable_name;
  write_file(package, script);
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(script);
  return spec;
}

// The verified bundle the install commands hand to deployment.
ManagedAppBundleStatus ensured(const ManagedBundleSpec& spec) {
  // Real platform operations, so verification works on real files.
  LinuxInstallerOperations operations;
  // On refusal this records a non-fatal failure, and the default status returned lets deploy
  // report its own refusal.
  Result<ManagedAppBundleStatus> status = ensure_required_bundle(operations, spec);
  EXPECT_TRUE(status.ok()) << status.error();
  return status.ok() ? *status : ManagedAppBundleStatus{};
}

Result<ManagedAppBundleStatus> deploy(ManagedAppBundleStatus status) {
  LinuxInstallerOperations operations;
  // Each call builds fresh Linux operations, so setup scripts really run as child processes and
  // their streams are captured into the app's log folder.
  return deploy_bundle(operations, std::move(status));
}

// Folder where deployment writes install-stdout.log and install-stderr.log, and for Codex
// install-summary.log.
fs::path log_dir(std::string_view app_id) { return market_log_path(app_id); }

std::string log_text(std::string_view app_id, std::string_view file) {
  const fs::path path = log_dir(app_id) / file;
  return fs::exists(path) ? read_file(path) : "<none>";
}

// What a setup program prints and how it ends, and what deployment says.
TEST(DeployBundle, SetupProgramRunsAndInstallsTheApp) {
  // Sets TOVIMERA_DRAVIK_APP_PATH to a path with nothing there yet. The script below reads the
  // same variable to create the program, which is how detection finds it after the run.
  const fs::path program = expect_program_at_test_path(testing::kDravik);
  const ManagedBundleSpec spec = dravik_with_setup(
      "printf '\\n  installed Dravik\\n  into the program folder  \\n\\n'\n"
      "echo 'a warning' >&2\n"
      "mkdir -p \"$(dirname \"$TOVIMERA_DRAVIK_APP_PATH\")\"\n"
      "printf '#!/bin/sh\\n' > \"$TOVIMERA_DRAVIK_APP_PATH\"");
  // The stdout note loses its leading and trailing blank lines and spaces but keeps its inner
  // newline and indent, and it sits between the installer note and the detection note. Stderr is
  // logged but left out of the message because stdout had text.
  const Result<ManagedAppBundleStatus> status = deploy(ensured(spec));
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(flags_of(*status), "1 1 1 1 1 0");
  EXPECT_EQ(status->message,
            "prepared verified Dravik bundle; Dravik Windows installer executed; installed Dravik\n"
            "  into the program folder; detected deployed Dravik app at " + program.string());
  EXPECT_EQ(status->executable_path, program.string());
  // The launch command is the detected program alone, with no arguments.
  EXPECT_EQ(status->command, std::vector<std::string>{program.string()});
  EXPECT_EQ(log_text("dravik", "install-stdout.log"),
            "installed Dravik\n  into the program folder");
  EXPECT_EQ(log_text("dravik", "install-stderr.log"), "a warning");
}

TEST(DeployBundle, NoteOfASuccessfulRun) {
  // Streams holding only white space write no log and add no note. Stderr is used only when stdout
  // is empty. A byte that is not valid UTF-8 becomes U+FFFD in both the note and the log.
  const struct {
    const char* body;
    const char* piece;
    const char* stdout_log;
    const char* stderr_log;
  } cases[] = {
      {"true", "Dravik Windows installer executed", "<none>", "<none>"},
      {"echo '  '; echo ' ' >&2", "Dravik Windows installer executed", "<none>", "<none>"},
      {"echo only stderr >&2", "Dravik Windows installer executed; only stderr", "<none>",
       "only stderr"},
      {"echo out; echo err >&2", "Dravik Windows installer executed; out", "out", "err"},
      {"printf 'bad \\377 byte'", "Dravik Windows installer executed; bad \uFFFD byte",
       "bad \uFFFD byte", "<none>"},
  };
  for (const auto& c : cases) {
    fs::remove_all(log_dir("dravik"));
    // Detection must succeed whatever the script does, so the program is placed by hand each
    // round.
    install_program_by_hand(testing::kDravik);
    const Result<ManagedAppBundleStatus> status = deploy(ensured(dravik_with_setup(c.body)));
    ASSERT_TRUE(status.ok()) << c.body << ": " << status.error();
    EXPECT_TRUE(status->message.starts_with(std::string("prepared verified Dravik bundle; ") +
                                            c.piece + "; detected deployed Dravik app at "))
        << status->message;
    EXPECT_EQ(log_text("dravik", "install-stdout.log"), c.stdout_log) << c.body;
    EXPECT_EQ(log_text("dravik", "install-stderr.log"), c.stderr_log) << c.body;
  }
}

TEST(DeployBundle, FailureDetailOfAFailedRun) {
  // Failure rules differ from success: stderr wins over stdout when both have text, runs of
  // newlines collapse to single spaces, and the detail is cut to 600 characters, not bytes, so 700
  // copies of 中 keep 600.
  const struct {
    std::string body;
    std::string detail;
  } cases[] = {
      {"exit 1", kNoDetail},
      {"echo ' stdout words '; exit 1", "stdout words"},
      {"echo out; echo err >&2; exit 3", "err"},
      {"printf 'first\\n\\n\\nsecond\\n\\n\\nthird\\n' >&2; exit 1", "first second third"},
      {"i=0; while [ $i -lt 700 ]; do printf '中'; i=$((i+1)); done >&2; exit 1",
       [] {
         // Builds the expected 600-character cut.
         std::string cut;
         for (int i = 0; i < 600; ++i) cut += "中";
         return cut;
       }()},
      {"kill -9 $$", kNoDetail},
  };
  for (const auto& c : cases) {
    // The program exists, so the only cause of failure is the script's exit status.
    install_program_by_hand(testing::kDravik);
    const Result<ManagedAppBundleStatus> status = deploy(ensured(dravik_with_setup(c.body)));
    ASSERT_FALSE(status.ok()) << c.body;
    // The failure text puts the display name before the detail and the log folder after it.
    EXPECT_EQ(status.error(),
              "Dravik 安装失败：" + c.detail + "；诊断日志：" + log_dir("dravik").string())
        << c.body;
  }
}

// Nothing removes a log: a later run with nothing to say leaves the earlier
// file, and the logs of a failed run stay.
TEST(DeployBundle, LogsOfEarlierRunsStay) {
  install_program_by_hand(testing::kDravik);
  // Exit status 2 fails, but both streams are still logged.
  ASSERT_FALSE(deploy(ensured(dravik_with_setup("echo first out; echo first err >&2; exit 2"))).ok());
  EXPECT_EQ(log_text("dravik", "install-stdout.log"), "first out");
  EXPECT_EQ(log_text("dravik", "install-stderr.log"), "first err");
  // This run prints only to stdout, so it replaces the stdout log and leaves the earlier stderr
  // log untouched.
  ASSERT_TRUE(deploy(ensured(dravik_with_setup("echo second out"))).ok());
  EXPECT_EQ(log_text("dravik", "install-stdout.log"), "second out");
  EXPECT_EQ(log_text("dravik", "install-stderr.log"), "first err");
}

TEST(DeployBundle, InstallerWithoutItsProgramAfterARealRunFails) {
  // Only OpenClaw's path variable is set; the script prints and exits 0 without creating anything
  // there.
  const fs::path program = expect_program_at_test_path(testing::kOpenClaw);
  ManagedBundleSpec spec = dravik_with_setup("echo done");
  spec.app_id = "openclaw";
  spec.display_name = "OpenClaw";
  const Result<ManagedAppBundleStatus> status = deploy(ensured(spec));
  ASSERT_FALSE(status.ok());
  // A clean exit is not enough for OpenClaw: the run fails and lists the checked locations,
  // beginning with the path variable's target.
  EXPECT_TRUE(status.error().starts_with(
      "OpenClaw installer executed but no OpenClaw Desktop executable was detected. Checked: " +
      program.string() + "; "))
      << status.error();
}

TEST(DeployBundle, AnEmptyMessageGivesOneStartingWithTheSeparator) {
  install_program_by_hand(testing::kDravik);
  ManagedAppBundleStatus status = ensured(dravik_with_setup("true"));
  // Clearing the message shows that notes are appended after a fixed separator even when nothing
  // precedes them.
  status.message.clear();
  const Result<ManagedAppBundleStatus> deployed = deploy(status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  EXPECT_TRUE(deployed->message.starts_with("; Dravik Windows installer executed; detected"))
      << deployed->message;
}

// Only a bundle that is installed and verified is ever run.
TEST(DeployBundle, RefusalsRunNothing) {
  // The setup script would create this marker, so its absence at the end shows that no case ran
  // the installer.
  const fs::path marker = sandbox().root() / "setup-ran";
  const ManagedAppBundleStatus verified =
      ensured(dravik_with_setup("touch '" + marker.string() + "'"));
  // Each copy differs from the verified status in a single field, so each case isolates one
  // refusal.
  ManagedAppBundleStatus unverified = verified;
  unverified.verified = false;
  ManagedAppBundleStatus disabled = verified;
  disabled.enabled = false;
  ManagedAppBundleStatus pathless = verified;
  pathless.executable_path.reset();
  ManagedAppBundleStatus unverified_claude = verified;
  unverified_claude.app_id = "claude_code";
  unverified_claude.display_name = "Claude Code";
  unverified_claude.bundle_kind = "executable";
  // Though unverified, this status is refused for its kind, executable, instead of for
  // verification.
  unverified_claude.verified = false;
  // Copied from the unverified status, so it is both OpenClaw and unverified, and OpenClaw's
  // refusal text differs from Dravik's.
  ManagedAppBundleStatus unverified_openclaw = unverified;
  unverified_openclaw.app_id = "openclaw";
  const std::pair<ManagedAppBundleStatus, std::string> cases[] = {
      {unverified, "Dravik installer must be prepared and checksum verified before execution"},
      {disabled, "Dravik installer is disabled"},
      {pathless, "Dravik installer path is missing"},
      {unverified_claude, "Claude Code bundle is not an installer"},
      {unverified_openclaw, "OpenClaw installer must be verified before deployment detection"},
  };
  for (const auto& [status, error] : cases) {
    const Result<ManagedAppBundleStatus> deployed = deploy(status);
    ASSERT_FALSE(deployed.ok()) << error;
    EXPECT_EQ(deployed.error(), error);
  }
  EXPECT_FALSE(fs::exists(marker));
  // No log folder either, so each refusal came before any log was written.
  EXPECT_FALSE(fs::exists(log_dir("dravik")));
}

TEST(DeployBundle, InstallerThatCannotStart) {
  const ManagedBundleSpec spec = dravik_with_setup("true");
  const ManagedAppBundleStatus status = ensured(spec);
  // Mode 0644 removes execute permission from the prepared copy, so starting the process fails
  // with error 13. That is reported as failing to run, not as an installer failure.
  fs::permissions(prepared_path(spec), fs::perms(0644));
  const Result<ManagedAppBundleStatus> deployed = deploy(status);
  ASSERT_FALSE(deployed.ok());
  EXPECT_EQ(deployed.error(), "failed to run Dravik installer: Permission denied (os error 13)");
}

TEST(DeployBundle, DryRunRunsNothingAndSkipsMissingPrograms) {
  // With the dry-run switch no script runs and no logs appear, and detection is skipped even
  // though nothing exists at the program path.
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "1");
  const fs::path marker = sandbox().root() / "setup-ran";
  for (const testing::AppIdentity* app : {&testing::kOpenClaw, &testing::kDravik}) {
    expect_program_at_test_path(*app);
    // The same setup script serves both apps under each one's name; the marker shows that neither
    // ran.
    ManagedBundleSpec spec = dravik_with_setup("touch '" + marker.string() + "'");
    spec.app_id = app->app_id;
    spec.display_name = app->display_name;
    const ManagedAppBundleStatus status = ensured(spec);
    const Result<ManagedAppBundleStatus> deployed = deploy(status);
    ASSERT_TRUE(deployed.ok()) << deployed.error();
    const std::string name(app->display_name);
    // The dry-run note names explorer.exe followed by the prepared installer path, which is the
    // status's executable_path.
    EXPECT_EQ(deployed->message, "prepared verified " + name + " bundle; installer dry run: explorer.exe " +
                                     *status.executable_path + "; " + name +
                                     " installer prepared; deployed app detection skipped until "
                                     "Windows install");
    // A dry run gives 1 0 0 1 1 0, against 1 1 1 1 1 0 for a real run that detected the app.
    EXPECT_EQ(flags_of(*deployed), "1 0 0 1 1 0");
  }
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(log_dir("openclaw")));
  EXPECT_FALSE(fs::exists(log_dir("dravik")));
}

TEST(DeployBundle, OpenClawWithACommandRunsNothing) {
  // A status built by hand with a command already set and launch_ready true, with no file or
  // verification involved.
  ManagedAppBundleStatus status;
  status.app_id = "openclaw";
  status.display_name = "OpenClaw";
  status.bundle_kind = "installer";
  status.launch_ready = true;
  status.command = {"/opt/openclaw/run"};
  status.message = "using OpenClaw command override";
  // Records calls instead of making them, so an empty record shows nothing was invoked.
  testing::RecordingInstallerOperations operations;
  const Result<ManagedAppBundleStatus> deployed = deploy_bundle(operations, status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  // The note is appended, and the flags and command are left exactly as given.
  EXPECT_EQ(deployed->message, "using OpenClaw command override; using existing OpenClaw launch command");
  EXPECT_EQ(flags_of(*deployed), flags_of(status));
  EXPECT_EQ(deployed->command, status.command);
  EXPECT_TRUE(operations.calls.empty());

  status.message.clear();
  // With an empty message the note starts with the separator.
  EXPECT_EQ(deploy_bundle(operations, status)->message, "; using existing OpenClaw launch command");
}

// An OpenClaw Desktop already in place is used without running the setup
// program; its flags are left as they were.
TEST(DeployBundle, OpenClawAlreadyDeployedRunsNothing) {
  const fs::path marker = sandbox().root() / "setup-ran";
  ManagedBundleSpec spec = dravik_with_setup("touch '" + marker.string() + "'");
  spec.app_id = "openclaw";
  spec.display_name = "OpenClaw";
  const ManagedAppBundleStatus status = ensured(spec);
  // The program appears after ensured and before deploy, so detection at deploy time finds it and
  // the script is skipped.
  const fs::path program = install_program_by_hand(testing::kOpenClaw);
  const Result<ManagedAppBundleStatus> deployed = deploy(status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  EXPECT_EQ(deployed->message,
            "prepared verified OpenClaw bundle; using existing deployed OpenClaw app at " +
                program.string());
  EXPECT_EQ(deployed->command, std::vector<std::string>{program.string()});
  EXPECT_EQ(deployed->executable_path, program.string());
  // The flags match the dry run's, since no installer ran.
  EXPECT_EQ(flags_of(*deployed), "1 0 0 1 1 0");
  EXPECT_FALSE(fs::exists(marker));
}

TEST(DeployBundle, ClaudeCodeGetsItsShimInsteadOfAnInstaller) {
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  ManagedBundleSpec spec = app_spec(testing::kClaudeCode);
  const fs::path package = sandbox().root() / "packages" / "claude.exe";
  write_file(package, "#!/bin/sh\necho claude \"$@\"\n");
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(read_file(package));
  // No installer runs for an executable bundle; deployment writes claude.cmd under appdata_bin_dir
  // instead.
  const Result<ManagedAppBundleStatus> deployed = deploy(ensured(spec));
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  const std::string shim = (appdata_bin_dir() / "claude.cmd").string();
  EXPECT_EQ(deployed->message,
            "prepared verified Claude Code bundle; Claude Code managed shim is ready at " + shim);
  // The shim becomes the launch command, while executable_path stays the prepared claude.exe.
  EXPECT_EQ(deployed->command, std::vector<std::string>{shim});
  EXPECT_EQ(deployed->executable_path, prepared_path(spec).string());
  EXPECT_EQ(flags_of(*deployed), "1 1 1 1 1 0");
}

TEST(DeployBundle, HermesArchiveScriptInstallsTheShim) {
  const fs::path shim = expect_program_at_test_path(testing::kHermesAgent);
  ManagedBundleSpec spec = app_spec(testing::kHermesAgent);
  const fs::path archive = sandbox().root() / "packages" / "hermes-agent-offline.zip";
  // The archive holds one script, which here runs as a shell script, prints its second argument
  // and creates the file named by the Hermes path variable.
  testing::write_zip(archive, {{"install-hermes-agent.ps1",
                                "echo \"hermes for $2\"\n"
                                "mkdir -p \"$(dirname \"$TOVIMERA_HERMES_AGENT_APP_PATH\")\"\n"
                                "touch \"$TOVIMERA_HERMES_AGENT_APP_PATH\"\n"}});
  spec.bundle_path = archive;
  spec.expected_sha256 = sha256_hex(read_file(archive));
  const Result<ManagedAppBundleStatus> deployed = deploy(ensured(spec));
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  // The printed second argument is the controlled mirror base URL, so the script receives that URL
  // in second place, and its output joins the message as the stdout note.
  EXPECT_EQ(deployed->message, "prepared verified Hermes Agent bundle; Hermes Agent Windows "
                               "installer executed; hermes for " +
                                   controlled_mirror_base_url() +
                                   "; detected deployed Hermes Agent shim at " + shim.string());
  EXPECT_EQ(flags_of(*deployed), "1 1 1 1 1 0");
}

// The official Codex Store package, the x64 one of the fixture digests.
ManagedBundleSpec official_codex(const fs::path& package) {
  // Uses the Codex fixture identity but forces required and official_package_required on and sets
  // the official channel version.
  ManagedBundleSpec spec = app_spec(testing::kCodex);
  spec.required = true;
  spec.official_package_required = true;
  spec.version = std::string(kCodexOfficialChannel);
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(read_file(package));
  return spec;
}

TEST(DeployBundle, CodexStorePackageInstalledAndDetected) {
  const fs::path package = sandbox().root() / "packages" / "codex-official-store.msix";
  testing::write_appx(package, {.marker = sandbox().root() / "launched"});
  ManagedBundleSpec spec = official_codex(package);
  spec.official_package_required = false;  // the fixture package is not one of the pinned two
  const Result<ManagedAppBundleStatus> deployed = deploy(ensured(spec));
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  // After the install the Store alias must be findable; its path becomes the launch command.
  const std::optional<fs::path> alias = find_codex_store_alias();
  ASSERT_TRUE(alias.has_value());
  EXPECT_TRUE(deployed->message.starts_with(
      "prepared verified Codex bundle; Codex Windows installer executed; Codex Store package "
      "installed: OpenAI.Codex_"))
      << deployed->message;
  EXPECT_TRUE(deployed->message.ends_with("; detected installed Codex Store app"))
      << deployed->message;
  EXPECT_EQ(deployed->command, std::vector<std::string>{alias->string()});
  EXPECT_EQ(flags_of(*deployed), "1 1 1 1 1 0");
  // The summary log's first line records the installed package.
  EXPECT_TRUE(log_text("codex", "install-summary.log").starts_with("Codex Store package installed"));
}

TEST(DeployBundle, CodexFailureDetails) {
  const fs::path package = sandbox().root() / "packages" / "codex-official-store.msix";
  testing::write_appx(package, {.marker = sandbox().root() / "launched"});
  ManagedBundleSpec spec = official_codex(package);
  spec.official_package_required = false;
  const ManagedAppBundleStatus status = ensured(spec);
  const std::string log_folder = log_dir("codex").string();

  // A build below 19041 is refused before any install, and the message names the required build.
  set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "18363");
  EXPECT_EQ(deploy(status).error(),
            "Codex 安装失败：当前 Windows build 18363 不支持 Codex，需升级到 Windows 10 2004 / "
            "build 19041 或更高版本后再安装；诊断日志：" + log_folder);
  testing::unset_env("TOVIMERA_WINDOWS_BUILD_NUMBER");

  // A package the Store cannot deploy: its words follow the marker.
  write_file(prepared_path(spec), "not a package");
  // The prepared copy was overwritten after ensured while the status stays verified, so deployment
  // tries to install bytes the Store rejects.
  const Result<ManagedAppBundleStatus> undeployable = deploy(status);
  ASSERT_FALSE(undeployable.ok());
  const std::string summary = log_text("codex", "install-summary.log");
  const std::string marker = "Add-AppxPackage failed: ";
  ASSERT_TRUE(summary.starts_with(marker)) << summary;
  // The expected detail is the trimmed summary text after the marker, so the test does not depend
  // on the Store's exact words.
  const std::string store_words(trim_white_space(std::string_view(summary).substr(marker.size())));
  EXPECT_FALSE(store_words.empty());
  EXPECT_EQ(undeployable.error(), "Codex 安装失败：" + store_words + "；诊断日志：" + log_folder);

  // A run that fails before any summary is written reads the earlier one.
  write_file(log_dir("codex") / "install-summary.log",
             "Add-AppxPackage failed: an earlier run's words\r\nActivityId: 7\n");
  ManagedAppBundleStatus missing = status;
  // The executable path names a file that does not exist, so the run fails before writing a new
  // summary.
  missing.executable_path = (sandbox().root() / "gone.msix").string();
  // The summary written just above is read, and its CRLF and LF breaks collapse into a single
  // space.
  EXPECT_EQ(deploy(missing).error(),
            "Codex 安装失败：an earlier run's words ActivityId: 7；诊断日志：" + log_folder);

  // A link at the summary's place is no summary of the system's: the user's
  // file it names never reaches the failure text.
  const fs::path users_file = sandbox().root() / "users-notes.txt";
  write_file(users_file, "Add-AppxPackage failed: the user's private words\n");
  fs::remove(log_dir("codex") / "install-summary.log");
  // The summary's place now holds a symbolic link to a file outside the log folder.
  fs::create_symlink(users_file, log_dir("codex") / "install-summary.log");
  const Result<ManagedAppBundleStatus> linked = deploy(missing);
  ASSERT_FALSE(linked.ok());
  // The linked file's text must not appear in the error.
  EXPECT_EQ(linked.error().find("private words"), std::string::npos) << linked.error();
}

TEST(DeployBundle, CodexDryRunThenRegistration) {
  set_env("TOVIMERA_INSTALLER_DRY_RUN", "yes");
  const fs::path package = sandbox().root() / "packages" / "codex-official-store.msix";
  // Unlike the earlier Codex tests, official_package_required stays on here, and the content is
  // the fixture's official x64 package.
  write_file(package, testing::kOfficialCodexX64PackageContent);
  const ManagedAppBundleStatus status = ensured(official_codex(package));
  // The planned installer command has six parts; the dry-run note quotes the last one after the
  // fixed PowerShell prefix.
  const InstallerCommand installer = installer_command_for_bundle(status).value();
  ASSERT_EQ(installer.command.size(), 6u);
  const std::string dry_run_piece = "installer dry run: powershell.exe -NoProfile -ExecutionPolicy "
                                    "Bypass -Command " + installer.command[5];

  testing::RecordingInstallerOperations operations;
  Result<ManagedAppBundleStatus> deployed = deploy_bundle(operations, status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  EXPECT_EQ(deployed->message, "prepared verified Codex bundle; " + dry_run_piece +
                                   "; Codex package install finished; waiting for Windows app "
                                   "registration detection");
  // A dry run leaves launch not ready, and neither the operations nor the logs are touched.
  EXPECT_EQ(flags_of(*deployed), "1 0 0 1 1 0");
  EXPECT_TRUE(operations.calls.empty());
  EXPECT_FALSE(fs::exists(log_dir("codex")));

  // This second switch lets the dry run mark Codex launch ready, with explorer.exe and the Store
  // shell target as the command.
  set_env("TOVIMERA_CODEX_DEPLOYED_DRY_RUN", "1");
  deployed = deploy_bundle(operations, status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  EXPECT_TRUE(deployed->message.ends_with(
      "; Codex package install finished; waiting for Windows app registration detection; Codex "
      "deployment dry run marked launch ready"))
      << deployed->message;
  EXPECT_EQ(deployed->command, (std::vector<std::string>{"explorer.exe", codex_store_shell_target()}));
  EXPECT_EQ(flags_of(*deployed), "1 1 1 1 1 0");

  // A reported installed Store app replaces the waiting note with the detection note.
  set_env("TOVIMERA_TEST_CODEX_STORE_INSTALLED", "1");
  deployed = deploy_bundle(operations, status);
  ASSERT_TRUE(deployed.ok()) << deployed.error();
  EXPECT_EQ(deployed->message, "prepared verified Codex bundle; " + dry_run_piece +
                                   "; detected installed Codex Store app");
}

}  // namespace
}  // namespace tovimera
