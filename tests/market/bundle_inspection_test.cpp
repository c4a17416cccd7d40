/*
 * Checks inspect_bundle and ensure_required_bundle on app specs built in the sandbox, with
 * recording or Linux installer operations and a local mirror server. Each result is reduced by
 * outcome() to "six flags | message" or to the error, so one string fixes both the status and its
 * wording. The tests fix the order of the rules: the mirror URL check comes before the enabled
 * check; a command override comes before any bundle for optional apps; a hand-installed app comes
 * before the placeholder; a prepared file comes before the mirror. Required apps turn an
 * unverified or missing bundle into an error.
 */
#include "market/bundle_inspection.h"

#include <gtest/gtest.h>

#include "app_fixtures.h"
#include "market/codex_store_app.h"
#include "market/controlled_mirror.h"
#include "mirror_fixture.h"
#include "platform/linux_installer_operations.h"
#include "support/recording_installer_operations.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::app_spec;
using testing::bundle_url;
using testing::flags_of;
using testing::http_reply;
using testing::install_program_by_hand;
using testing::Mirror;
using testing::mirror_replying;
using testing::prepared_path;
using testing::read_file;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::write_file;
using testing::write_prepared;

using Operation = Result<ManagedAppBundleStatus> (*)(InstallerOperations&, ManagedBundleSpec);

// A fresh recording operations object is used on each call, so no recorded step carries over from
// one call to the next.
Result<ManagedAppBundleStatus> inspect(ManagedBundleSpec spec) {
  RecordingInstallerOperations operations;
  return inspect_bundle(operations, std::move(spec));
}

// Same as inspect(), but through the assurance path, which may prepare or download.
Result<ManagedAppBundleStatus> ensure(ManagedBundleSpec spec) {
  RecordingInstallerOperations operations;
  return ensure_required_bundle(operations, std::move(spec));
}

// "<flags> | <message>", or the error.
std::string outcome(const Result<ManagedAppBundleStatus>& result) {
  // On failure only the error text is returned, so an expected error compares directly with the
  // whole outcome.
  if (!result) return result.error();
  return flags_of(*result) + " | " + result->message;
}

// A package file outside the install folder, and the ManagedBundleSpec that names it.
std::string write_local_package(ManagedBundleSpec& spec, std::string_view content) {
  // The package lies outside the install folder, so a prepared copy is always a separate file, and
  // the returned digest is the one the spec now expects.
  const fs::path package = sandbox().root() / "packages" / spec.executable_name;
  write_file(package, content);
  spec.bundle_path = package;
  spec.expected_sha256 = sha256_hex(content);
  return sha256_hex(content);
}

// Even a disabled spec is refused for a URL outside controlled_mirror_base_url(). Once the URL is
// on the mirror, the disabled spec gives an all-zero status, not an error.
TEST(InspectBundle, OfficialRuleComesBeforeTheEnabledTest) {
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.enabled = false;
  spec.download_url = "http://127.0.0.1:9999/elsewhere/dravik.exe";
  const std::string refused = "TOVIMERA only downloads bundles from " +
                              controlled_mirror_base_url() + "/; rejected " + *spec.download_url;
  EXPECT_EQ(outcome(inspect(spec)), refused);
  EXPECT_EQ(outcome(ensure(spec)), refused);
  spec.download_url = bundle_url("dravik.exe");
  EXPECT_EQ(outcome(inspect(spec)), "0 0 0 0 0 0 | Dravik optional bundle is disabled");
  EXPECT_EQ(outcome(ensure(spec)), "0 0 0 0 0 0 | Dravik optional bundle is disabled");
}

// Only launch_ready is set, the command is the override verbatim, and the install folder is never
// created, although a mirror URL is present.
TEST(InspectBundle, OptionalCommandOverrideNeedsNoBundle) {
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.command_override = std::vector<std::string>{"/opt/dravik/run", "--fast"};
  spec.download_url = bundle_url("dravik.exe");
  for (Operation operation : {&inspect_bundle, &ensure_required_bundle}) {
    RecordingInstallerOperations operations;
    const Result<ManagedAppBundleStatus> status = operation(operations, spec);
    EXPECT_EQ(outcome(status), "0 0 1 0 0 0 | using Dravik command override");
    EXPECT_EQ(status->command, *spec.command_override);
  }
  EXPECT_FALSE(fs::exists(spec.install_dir));
}

// Without a prepared file the order is: an app installed by hand, then the
// placeholder when URL or digest is missing, then the mirror.
TEST(InspectBundle, WithoutAPreparedFile) {
  // A well-formed digest that nothing is checked against. Inspection never downloads, so "on the
  // mirror" only reports availability.
  const std::string digest(64, 'e');
  const struct {
    const char* what;
    const testing::AppIdentity& app;
    bool installed_by_hand;
    std::optional<std::string> url;
    std::optional<std::string> sha;
    std::string want;
  } cases[] = {
      {"OpenClaw installed by hand", testing::kOpenClaw, true, bundle_url("o.exe"), digest,
       "0 1 1 1 0 0 | detected already installed OpenClaw Desktop app; installer checksum is not "
       "required for launch"},
      {"Dravik installed by hand", testing::kDravik, true, std::nullopt, std::nullopt,
       "0 1 1 1 0 0 | detected already installed Dravik app; installer checksum is not required "
       "for launch"},
      {"Hermes Agent shim by hand", testing::kHermesAgent, true, std::nullopt, std::nullopt,
       "0 1 1 1 0 0 | detected already installed Hermes Agent managed shim; package checksum is "
       "not required for launch"},
      {"no URL", testing::kClaudeCode, false, std::nullopt, digest,
       "0 0 0 0 0 1 | Claude Code is not on the mirror yet"},
      {"URL without digest", testing::kClaudeCode, false, bundle_url("c.exe"), std::nullopt,
       "0 0 0 0 0 1 | Claude Code is not on the mirror yet"},
      {"on the mirror", testing::kClaudeCode, false, bundle_url("c.exe"), digest,
       "0 0 0 0 0 0 | controlled mirror bundle is available but not installed"},
      {"Codex installed by hand is not looked for", testing::kCodex, false, bundle_url("c.msix"),
       digest, "0 0 0 0 0 0 | controlled mirror bundle is available but not installed"},
  };
  // The setting marks the store-installed app as present. The last case still expects the mirror
  // message, so that app is not detected this way during inspection.
  set_env("TOVIMERA_TEST_CODEX_STORE_INSTALLED", "1");
  for (const auto& c : cases) {
    if (c.installed_by_hand) install_program_by_hand(c.app);
    ManagedBundleSpec spec = app_spec(c.app);
    spec.download_url = c.url;
    spec.expected_sha256 = c.sha;
    const Result<ManagedAppBundleStatus> status = inspect(spec);
    EXPECT_EQ(outcome(status), c.want) << c.what;
  }
}

// For an optional app, inspection leaves the local package uncopied and shows the placeholder,
// because no URL is set.
TEST(InspectBundle, NeverPreparesTheLocalPackage) {
  ManagedBundleSpec spec = app_spec(testing::kHermesAgent);
  write_local_package(spec, "hermes archive");
  EXPECT_EQ(outcome(inspect(spec)), "0 0 0 0 0 1 | Hermes Agent is not on the mirror yet");
  EXPECT_FALSE(fs::exists(prepared_path(spec)));
}

// A matching prepared file sets prepared, installed and verified, and the hand-installed program
// supplies deployed, launch_ready and the reported path.
TEST(InspectBundle, APreparedBundleIsReportedAsDetected) {
  const fs::path program = install_program_by_hand(testing::kOpenClaw);
  ManagedBundleSpec spec = app_spec(testing::kOpenClaw);
  spec.expected_sha256 = write_prepared(spec, "openclaw setup");
  EXPECT_EQ(outcome(inspect(spec)),
            "1 1 1 1 1 0 | using verified prepared OpenClaw bundle; detected deployed OpenClaw app "
            "at " + program.string());

  // An optional bundle that fails its digest is reported, not refused, and
  // its installed program is not adopted.
  spec.expected_sha256 = std::string(64, 'f');
  // With a wrong digest only prepared and installed remain.
  EXPECT_EQ(outcome(inspect(spec)),
            "1 0 0 1 0 0 | using prepared OpenClaw bundle without checksum verification");
  // Marking the app required turns the same mismatch into an error for both calls.
  spec.required = true;
  EXPECT_EQ(outcome(inspect(spec)),
            "installed OpenClaw bundle is present but checksum is not verified");
  EXPECT_EQ(outcome(ensure(spec)),
            "installed OpenClaw bundle is present but checksum is not verified");
}

// LinuxInstallerOperations runs the real PATH step on the shim folder, LOCALAPPDATA/TOVIMERA/bin,
// and the apostrophe in that path makes the step fail.
TEST(InspectBundle, AShimTheUserPathRefusesKeepsItsCardWithTheReason) {
  // environment.d cannot carry a folder holding "'": the PATH step refuses
  // the shim's folder, for the status and for a launch alike.
  const fs::path local = sandbox().root() / "o'neil" / "AppData" / "Local";
  set_env("LOCALAPPDATA", local.string());
  ManagedBundleSpec spec = app_spec(testing::kClaudeCode);
  spec.expected_sha256 = write_prepared(spec, "claude code executable");
  const std::string reason =
      "failed to update user PATH for Claude Code shim: exit code: 1: cannot add " +
      (local / "TOVIMERA" / "bin").string() +
      " to the user PATH: it holds a character environment.d cannot carry";
  LinuxInstallerOperations operations;

  EXPECT_EQ(outcome(inspect_bundle(operations, spec)), reason);
  // The card stays: the verified program itself, the reason after it.
  BundleDigestCache digests;
  // Reusing digests keeps the verified status and command, and appends the PATH failure to the
  // message instead of failing.
  const Result<ManagedAppBundleStatus> shown =
      inspect_bundle_reusing_digests(operations, spec, digests);
  EXPECT_EQ(outcome(shown), "1 1 1 1 1 0 | using verified prepared Claude Code bundle; " + reason);
  ASSERT_TRUE(shown.ok());
  EXPECT_EQ(shown->command, std::vector<std::string>{prepared_path(spec).string()});
}

// The built-in store spec's channel differs from kCodexOfficialChannel, so it is refused outright.
TEST(InspectCatalogueSpecs, CodexNeedsTheOfficialChannelOpenClawItsOwnSwitch) {
  RecordingInstallerOperations operations;
  EXPECT_EQ(outcome(inspect_codex_bundle(operations)),
            "Codex must use official full Codex Store package channel " +
                std::string(kCodexOfficialChannel) + "; got official-msstore-9PLM9XGG6VKS");
  EXPECT_EQ(outcome(inspect_openclaw_bundle(operations)),
            "0 0 0 0 0 0 | OpenClaw optional bundle is disabled");
  // The switch enables the second catalogue app. With no URL or digest in the status it still
  // falls back to the placeholder.
  set_env("TOVIMERA_ENABLE_OPENCLAW", "1");
  const Result<ManagedAppBundleStatus> enabled = inspect_openclaw_bundle(operations);
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  EXPECT_TRUE(enabled->enabled);
  EXPECT_EQ(enabled->app_id, "openclaw");
  EXPECT_TRUE(enabled->fallback);
}

// A required app launched by the user's own command still needs a verified
// bundle, from wherever one can be had.
TEST(RequiredCommandOverride, NeedsAVerifiedBundle) {
  // With nothing prepared and no source to prepare from, both calls fail, although the override
  // itself could launch.
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.required = true;
  spec.command_override = std::vector<std::string>{"/opt/dravik/run"};
  for (Operation operation : {&inspect_bundle, &ensure_required_bundle}) {
    RecordingInstallerOperations operations;
    EXPECT_EQ(outcome(operation(operations, spec)),
              "Dravik bundle is required but no verified bundle is installed");
  }

  // The prepared file exists, but the digest is wrong, so it stays unverified.
  write_prepared(spec, "dravik setup");
  spec.expected_sha256 = std::string(64, '1');
  EXPECT_EQ(outcome(inspect(spec)), "installed Dravik bundle is present but checksum is not verified");

  // After verification the override is the command, while executable_path still names the verified
  // prepared file.
  spec.expected_sha256 = sha256_hex("dravik setup");
  const Result<ManagedAppBundleStatus> status = inspect(spec);
  EXPECT_EQ(outcome(status),
            "1 1 1 1 1 0 | using Dravik command override after verified bundle preparation");
  EXPECT_EQ(status->command, std::vector<std::string>{"/opt/dravik/run"});
  EXPECT_EQ(status->executable_path, prepared_path(spec).string());
}

TEST(RequiredCommandOverride, PreparedFromALocalFile) {
  ManagedBundleSpec spec = app_spec(testing::kHermesAgent);
  spec.required = true;
  spec.command_override = std::vector<std::string>{"hermes", "--managed"};
  const std::string digest = write_local_package(spec, "hermes archive");
  for (Operation operation : {&inspect_bundle, &ensure_required_bundle}) {
    // Removing the install folder makes each operation copy the package itself instead of finding
    // the previous copy.
    fs::remove_all(spec.install_dir);
    RecordingInstallerOperations operations;
    const Result<ManagedAppBundleStatus> status = operation(operations, spec);
    EXPECT_EQ(outcome(status),
              "1 1 1 1 1 0 | using Hermes Agent command override after verified bundle preparation");
    EXPECT_EQ(status->command, *spec.command_override);
    EXPECT_EQ(status->source_path, spec.bundle_path->string());
    EXPECT_EQ(status->actual_sha256, digest);
    EXPECT_EQ(read_file(prepared_path(spec)), "hermes archive");
  }

  // The prepared copy is still intact, yet inspection reports the tampered source's digest, so the
  // local package is hashed before a prepared file is accepted.
  write_file(*spec.bundle_path, "hermes archive, tampered");
  EXPECT_EQ(outcome(inspect(spec)), "Hermes Agent bundle sha256 mismatch: expected " + digest +
                                        ", got " + sha256_hex("hermes archive, tampered"));
}

TEST(RequiredCommandOverride, DownloadedFromTheMirror) {
  // The server answers the one download; connection_count shows whether another request was made.
  Mirror mirror = mirror_replying(http_reply("200 OK", "dravik from the mirror"));
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.required = true;
  spec.command_override = std::vector<std::string>{"/opt/dravik/run"};
  spec.download_url = bundle_url("dravik/Dravik-Setup.exe");
  spec.expected_sha256 = sha256_hex("dravik from the mirror");

  const Result<ManagedAppBundleStatus> status = inspect(spec);
  EXPECT_EQ(outcome(status),
            "1 1 1 1 1 0 | using Dravik command override after verified bundle preparation");
  EXPECT_EQ(status->source_path, *spec.download_url);
  EXPECT_EQ(read_file(prepared_path(spec)), "dravik from the mirror");
  EXPECT_EQ(mirror.server.connection_count(), 1u);

  // Found prepared from now on: no second request.
  ASSERT_TRUE(ensure(spec).ok());
  // The verified prepared file now satisfies assurance without contacting the mirror.
  EXPECT_EQ(mirror.server.connection_count(), 1u);
}

TEST(EnsureRequiredBundle, LocalPackagePreparedAfreshOnEveryCall) {
  ManagedBundleSpec spec = app_spec(testing::kClaudeCode);
  spec.required = true;
  // Skips the PATH step, so only preparation decides the result.
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  write_local_package(spec, "claude program");
  const Result<ManagedAppBundleStatus> first = ensure(spec);
  EXPECT_EQ(outcome(first), "1 1 1 1 1 0 | prepared verified Claude Code bundle");
  EXPECT_EQ(first->command, std::vector<std::string>{prepared_path(spec).string()});

  // A later ensure copies the package again over the altered file, rather than trusting or
  // rejecting it.
  write_file(prepared_path(spec), "changed after preparation");
  EXPECT_TRUE(ensure(spec).ok());
  EXPECT_EQ(read_file(prepared_path(spec)), "claude program");
}

TEST(EnsureRequiredBundle, PreparedBundleBeforeTheMirror) {
  Mirror mirror = mirror_replying(http_reply("200 OK", "never fetched"));
  ManagedBundleSpec spec = app_spec(testing::kDravik);
  spec.required = true;
  spec.download_url = bundle_url("dravik/Dravik-Setup.exe");
  spec.expected_sha256 = write_prepared(spec, "dravik setup");
  // Assurance uses the prepared file without touching the mirror. deployed and launch_ready stay
  // unset.
  EXPECT_EQ(outcome(ensure(spec)), "1 0 0 1 1 0 | using verified prepared Dravik bundle");

  // A prepared file that fails its digest blocks assurance; nothing is
  // fetched in its place.
  write_file(prepared_path(spec), "dravik setup, tampered");
  // A tampered prepared file is an error, and the mirror, though available, is not contacted.
  EXPECT_EQ(outcome(ensure(spec)), "installed Dravik bundle is present but checksum is not verified");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
}

TEST(EnsureRequiredBundle, DownloadsWhatIsMissing) {
  Mirror mirror = mirror_replying(http_reply("200 OK", "openclaw setup"));
  ManagedBundleSpec spec = app_spec(testing::kOpenClaw);
  spec.download_url = bundle_url("openclaw/openclaw-setup.exe");
  spec.expected_sha256 = sha256_hex("openclaw setup");
  const Result<ManagedAppBundleStatus> status = ensure(spec);
  EXPECT_EQ(outcome(status),
            "1 0 0 1 1 0 | downloaded verified OpenClaw bundle from controlled mirror");
  EXPECT_EQ(read_file(prepared_path(spec)), "openclaw setup");

  // With the folder gone and no digest, ensure refuses the URL, inspection falls back, and neither
  // fetches again.
  fs::remove_all(spec.install_dir);
  spec.expected_sha256.reset();
  EXPECT_EQ(outcome(ensure(spec)), "OpenClaw sha256 is required when download url is set");
  EXPECT_EQ(outcome(inspect(spec)), "0 0 0 0 0 1 | OpenClaw is not on the mirror yet");
  EXPECT_EQ(mirror.server.connection_count(), 1u);
}

// Assurance never takes an app installed by hand for a bundle.
TEST(EnsureRequiredBundle, NothingToHaveGivesPlaceholderOrError) {
  // The hand-installed copy that inspection would report is ignored here: the result is the
  // placeholder, or an error once the app is required.
  install_program_by_hand(testing::kOpenClaw);
  ManagedBundleSpec spec = app_spec(testing::kOpenClaw);
  EXPECT_EQ(outcome(ensure(spec)), "0 0 0 0 0 1 | OpenClaw is not on the mirror yet");
  spec.required = true;
  EXPECT_EQ(outcome(ensure(spec)), "OpenClaw bundle is required but no verified bundle is installed");
}

}  // namespace
}  // namespace tovimera
