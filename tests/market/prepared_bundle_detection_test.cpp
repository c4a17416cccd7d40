/*
 * Checks how an already prepared bundle file is found and judged. No file, or a folder at its
 * place, gives no status. A file that is not regular gives its read error. A present file is
 * hashed and compared with the spec's digest, and the verdict then depends on whether the app is
 * required. Only a verified bundle goes on to look for an installed program, a Store package or a
 * shim to fill the launch command. Each detection runs against its own
 * RecordingInstallerOperations, so a test can check which system queries were made.
 */
#include "market/prepared_bundle_detection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app_fixtures.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "support/market_settings.h"
#include "support/recording_installer_operations.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::app_spec;
using testing::flags_of;
using testing::install_program_by_hand;
using testing::prepared_path;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::upper;
using testing::write_prepared;

using Detected = Result<std::optional<ManagedAppBundleStatus>>;

// A fresh recorder per call, so calls from one detection never show up in another.
Detected detect(const ManagedBundleSpec& spec) {
  RecordingInstallerOperations operations;
  return detect_prepared_bundle(operations, spec);
}

// Fails the test unless detection both succeeded and found a bundle. Otherwise it returns an empty
// status, so the caller's later checks fail instead of crashing.
ManagedAppBundleStatus detected_status(const ManagedBundleSpec& spec) {
  Detected found = detect(spec);
  EXPECT_TRUE(found.ok()) << found.error();
  EXPECT_TRUE(found.ok() && found->has_value());
  return found.ok() && found->has_value() ? **found : ManagedAppBundleStatus{};
}

TEST(DetectPreparedBundle, NothingWithoutAFileAtThePreparedPath) {
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.required = true;
  // A well-formed digest on a required app still gives no status while no file exists, so a
  // missing file is not treated as a checksum failure.
  spec.expected_sha256 = std::string(64, 'a');
  ASSERT_TRUE(detect(spec).ok());
  EXPECT_FALSE(detect(spec)->has_value());
  // A directory at the file's place counts as no file, not as an error.
  fs::create_directories(prepared_path(spec));
  ASSERT_TRUE(detect(spec).ok());
  EXPECT_FALSE(detect(spec)->has_value());
}

TEST(DetectPreparedBundle, AFileThatIsNotRegularGivesItsReadError) {
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  fs::create_directories(prepared_path(spec).parent_path());
  // A FIFO is not a regular file, and the test expects the OS error text for errno 22 instead of
  // an empty result.
  ASSERT_EQ(::mkfifo(prepared_path(spec).c_str(), 0600), 0);
  EXPECT_EQ(detect(spec).error(), "Invalid argument (os error 22)");
}

TEST(DetectPreparedBundle, DigestFormAndVerdictByRequirement) {
  const struct {
    const char* what;
    bool required;
    std::optional<std::string> expected;  // "match" stands for the file's own digest
    std::string want;                     // the error, or the flags and message
  } cases[] = {
      {"match", true, "match", "1 0 0 1 1 0 | using verified prepared Dravik bundle"},
      {"match optional", false, "match", "1 0 0 1 1 0 | using verified prepared Dravik bundle"},
      {"mismatch required", true, std::string(64, 'b'),
       "installed Dravik bundle is present but checksum is not verified"},
      {"no digest required", true, std::nullopt,
       "installed Dravik bundle is present but checksum is not verified"},
      {"mismatch optional", false, std::string(64, 'b'),
       "1 0 0 1 0 0 | using prepared Dravik bundle without checksum verification"},
      {"no digest optional", false, std::nullopt,
       "1 0 0 1 0 0 | using prepared Dravik bundle without checksum verification"},
      {"malformed digest", false, "abc", "Dravik bundle sha256 is invalid"},
      {"digest with a blank", true, " match", "Dravik bundle sha256 is invalid"},
  };
  // Each case writes the same file. Where the expectation holds "match", that word is replaced by
  // the file's real digest, so " match" becomes a digest with a leading blank. A required app with
  // a mismatched or absent digest is an error. An optional one is accepted unverified. A malformed
  // digest is an error either way.
  for (const auto& c : cases) {
    ManagedBundleSpec spec = app_spec(testing::kDravik);
    spec.required = c.required;
    const std::string actual = write_prepared(spec, "dravik setup");
    if (c.expected) {
      spec.expected_sha256 = *c.expected;
      const size_t at = c.expected->find("match");
      // The upper-case digest still counts as a match, so letter case does not matter in the
      // comparison. The recorded actual digest is still checked below against what write_prepared
      // returned.
      if (at != std::string::npos) spec.expected_sha256->replace(at, 5, upper(actual));
    }
    Detected found = detect(spec);
    const std::string got =
        !found ? found.error()
               : flags_of(**found) + " | " + (*found)->message;
    EXPECT_EQ(got, c.want) << c.what;
    // Only accepted detections carry a status. Both digests come back as given, the executable is
    // the prepared file itself, and no source path or launch command is set.
    if (found && found->has_value()) {
      EXPECT_EQ((*found)->actual_sha256, actual) << c.what;
      EXPECT_EQ((*found)->expected_sha256, spec.expected_sha256) << c.what;
      EXPECT_EQ((*found)->executable_path, prepared_path(spec).string()) << c.what;
      EXPECT_EQ((*found)->source_path, std::nullopt) << c.what;
      EXPECT_TRUE((*found)->command.empty()) << c.what;
    }
  }
}

// Only a verified bundle leads on to the program an installer put in place.
TEST(DetectPreparedBundle, VerifiedInstallerAdoptsTheDeployedProgram) {
  const struct {
    const testing::AppIdentity& app;
    const char* found_text;
  } cases[] = {
      {testing::kOpenClaw, "detected deployed OpenClaw app at "},
      {testing::kDravik, "detected deployed Dravik app at "},
      {testing::kHermesAgent, "detected deployed Hermes Agent shim at "},
  };
  // A program installed by hand at its usual place is adopted only while the digest matches. With
  // a wrong digest the status falls back to the prepared file and has no command.
  for (const auto& c : cases) {
    const fs::path program = install_program_by_hand(c.app);
    ManagedBundleSpec spec = app_spec(c.app);
    spec.expected_sha256 = write_prepared(spec, "bundle of " + std::string(c.app.app_id));

    const ManagedAppBundleStatus status = detected_status(spec);
    EXPECT_EQ(flags_of(status), "1 1 1 1 1 0") << c.app.app_id;
    EXPECT_EQ(status.message, "using verified prepared " + std::string(c.app.display_name) +
                                  " bundle; " + c.found_text + program.string());
    EXPECT_EQ(status.executable_path, program.string());
    EXPECT_EQ(status.command, std::vector<std::string>{program.string()});

    // Sixty-four 'c' characters form a well-formed digest that is not the file's, so detection
    // still succeeds but the status is unverified.
    spec.expected_sha256 = std::string(64, 'c');
    const ManagedAppBundleStatus unverified = detected_status(spec);
    EXPECT_EQ(flags_of(unverified), "1 0 0 1 0 0") << c.app.app_id;
    EXPECT_EQ(unverified.executable_path, prepared_path(spec).string());
    EXPECT_TRUE(unverified.command.empty());
  }
}

TEST(DetectPreparedBundle, VerifiedInstallerWithoutItsProgramStaysUndeployed) {
  ManagedBundleSpec spec = app_spec(testing::kOpenClaw);
  spec.expected_sha256 = write_prepared(spec, "openclaw setup");
  // Verified with nothing deployed: the flags match the plain verified case and the message has no
  // detected-program suffix.
  const ManagedAppBundleStatus status = detected_status(spec);
  EXPECT_EQ(flags_of(status), "1 0 0 1 1 0");
  EXPECT_EQ(status.message, "using verified prepared OpenClaw bundle");
}

// A required spec on the official channel whose prepared file holds the x64 package content and
// carries that file's own digest.
ManagedBundleSpec codex_spec() {
  ManagedBundleSpec spec = app_spec(testing::kCodex);
  spec.required = true;
  spec.version = std::string(kCodexOfficialChannel);
  spec.expected_sha256 = write_prepared(spec, testing::kOfficialCodexX64PackageContent);
  return spec;
}

TEST(DetectPreparedBundle, CodexStoreAppLookedForInOrder) {
  ManagedBundleSpec spec = codex_spec();
  {
    RecordingInstallerOperations operations;
    // This block runs with package detection switched off, as the empty call list shows. The test
    // environment must therefore already have the disable variable set, which the next line
    // removes.
    const ManagedAppBundleStatus status = *detect_prepared_bundle(operations, spec).value();
    EXPECT_EQ(flags_of(status), "1 0 0 1 1 0");
    EXPECT_TRUE(operations.calls.empty()) << "package detection is switched off";
  }
  // With the switch removed, the package query runs. An exit code of 0 is taken to mean the
  // package is installed, and the command then opens the Store shell target through explorer.exe.
  testing::unset_env("TOVIMERA_DISABLE_CODEX_POWERSHELL_DETECT");
  {
    RecordingInstallerOperations operations;
    operations.exit_code_answer = 0;
    const ManagedAppBundleStatus status = *detect_prepared_bundle(operations, spec).value();
    EXPECT_EQ(operations.only_call().operation, "query_appx_package");
    EXPECT_EQ(flags_of(status), "1 1 1 1 1 0");
    EXPECT_EQ(status.command, (std::vector<std::string>{"explorer.exe", codex_store_shell_target()}));
    EXPECT_EQ(status.message, "using verified prepared Codex bundle; detected installed Codex Store app");
  }
  // An alias in the user's WindowsApps folder is checked before the package query and becomes the
  // command by itself.
  const fs::path alias = sandbox().home() / "AppData/Local/Microsoft/WindowsApps/Codex.exe";
  testing::write_file(alias, "");
  {
    RecordingInstallerOperations operations;
    const ManagedAppBundleStatus status = *detect_prepared_bundle(operations, spec).value();
    EXPECT_TRUE(operations.calls.empty()) << "an alias answers before the package query";
    EXPECT_EQ(status.command, std::vector<std::string>{alias.string()});
  }
  fs::remove(alias);
  // The test variable is consulted before both the alias and the query, so nothing is recorded.
  set_env("TOVIMERA_TEST_CODEX_STORE_INSTALLED", "true");
  {
    RecordingInstallerOperations operations;
    const ManagedAppBundleStatus status = *detect_prepared_bundle(operations, spec).value();
    EXPECT_TRUE(operations.calls.empty()) << "the test switch answers first";
    EXPECT_TRUE(status.launch_ready);
  }
}

// The arm64 package without its staged payload has no launch command: the
// Store app's presence then changes nothing and is no error.
TEST(DetectPreparedBundle, CodexLaunchCommandFailureLeavesTheStatus) {
  // The processor architecture variable selects the arm64 handling, and the test variable reports
  // the Store app as present.
  set_env("PROCESSOR_ARCHITECTURE", "ARM64");
  set_env("TOVIMERA_TEST_CODEX_STORE_INSTALLED", "1");
  ManagedBundleSpec spec = codex_spec();
  spec.expected_sha256 = write_prepared(spec, testing::kOfficialCodexArm64PackageContent);
  const ManagedAppBundleStatus status = detected_status(spec);
  EXPECT_EQ(flags_of(status), "1 0 0 1 1 0");
  EXPECT_TRUE(status.command.empty());
  EXPECT_EQ(status.message, "using verified prepared Codex bundle");
}

TEST(DetectPreparedBundle, VerifiedClaudeCodeRunsThroughItsShim) {
  // Keeps shim creation from changing the user PATH file.
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  ManagedBundleSpec spec = app_spec(testing::kClaudeCode);
  spec.run_args = {"--verbose"};
  spec.expected_sha256 = write_prepared(spec, "claude program");
  const ManagedAppBundleStatus status = detected_status(spec);
  // The shim lands in the app data bin folder and becomes the command, while executable_path stays
  // the prepared file. The run_args do not appear in the command.
  const std::string shim = (appdata_bin_dir() / "claude.cmd").string();
  EXPECT_EQ(flags_of(status), "1 1 1 1 1 0");
  EXPECT_EQ(status.command, std::vector<std::string>{shim});
  EXPECT_EQ(status.executable_path, prepared_path(spec).string());
  EXPECT_EQ(status.message,
            "using verified prepared Claude Code bundle; Claude Code managed shim is ready at " + shim);
  EXPECT_TRUE(fs::is_regular_file(shim));

  // An unverified program is neither run nor given a shim.
  fs::remove(shim);
  spec.expected_sha256 = std::string(64, 'd');
  const ManagedAppBundleStatus unverified = detected_status(spec);
  EXPECT_EQ(flags_of(unverified), "1 0 0 1 0 0");
  EXPECT_TRUE(unverified.command.empty());
  EXPECT_FALSE(fs::exists(shim));
}

TEST(DetectPreparedBundle, ClaudeCodeShimFailureIsTheError) {
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  const fs::path blocker = sandbox().root() / "not-a-folder";
  testing::write_file(blocker, "");
  // LOCALAPPDATA naming a plain file makes creating the shim folder fail with ENOTDIR, and
  // detection returns that error instead of a status without a shim.
  set_env("LOCALAPPDATA", blocker.string());
  ManagedBundleSpec spec = app_spec(testing::kClaudeCode);
  spec.expected_sha256 = write_prepared(spec, "claude program");
  const Detected found = detect(spec);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace tovimera
