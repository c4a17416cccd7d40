/*
 * Tests the builders that turn a ManagedBundleSpec into a ManagedAppBundleStatus for each state:
 * prepared, disabled, placeholder, command override and mirror-available. Every builder copies the
 * spec's identity fields unchanged. The flags, command and source_path depend on the state and,
 * for a prepared bundle, also on the kind and on whether the configured digest matches the actual
 * one. flags_of renders the six stage flags as one string so a single comparison covers them all,
 * and a last test checks how paths that are not valid UTF-8 are turned into text.
 */
#include "market/bundle_status_builders.h"

#include <gtest/gtest.h>

#include "bundle_fixtures.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::flags_of;
using testing::sample_spec;

// Lowercase and uppercase forms of one 64-digit digest, plus a different valid digest, to cover
// matching regardless of case and a mismatch.
const std::string kDigest(64, 'a');
const std::string kDigestUpper(64, 'A');
const std::string kOtherDigest(64, 'b');

TEST(BundleStatusBuildersTest, PreparedFlagsByKindAndDigest) {
  // These paths are only carried into the status; the test passes without them existing on disk.
  const fs::path prepared = "/cache/1.2.3/app";
  const std::vector<std::string> launch = {"/cache/1.2.3/app", "--managed", "--port=1"};
  struct Case {
    BundleKind kind;
    std::optional<std::string> expected;
    std::string flags;  // prepared deployed launch_ready installed verified fallback
    std::vector<std::string> command;
  };
  // Only an executable whose configured digest matches, in either case, is deployed, launch-ready
  // and given a command. Installers and archive installers never are. Any kind with a missing,
  // different or 63-digit digest stays unverified but still counts as prepared and installed.
  const Case cases[] = {
      {BundleKind::kExecutable, kDigest, "1 1 1 1 1 0", launch},
      {BundleKind::kExecutable, kDigestUpper, "1 1 1 1 1 0", launch},
      // Downloaded code whose digest is missing or wrong is never launchable.
      {BundleKind::kExecutable, std::nullopt, "1 0 0 1 0 0", {}},
      {BundleKind::kExecutable, kOtherDigest, "1 0 0 1 0 0", {}},
      {BundleKind::kExecutable, kDigest.substr(1), "1 0 0 1 0 0", {}},
      {BundleKind::kInstaller, kDigest, "1 0 0 1 1 0", {}},
      {BundleKind::kInstaller, kDigestUpper, "1 0 0 1 1 0", {}},
      {BundleKind::kInstaller, std::nullopt, "1 0 0 1 0 0", {}},
      {BundleKind::kInstaller, kOtherDigest, "1 0 0 1 0 0", {}},
      {BundleKind::kArchiveInstaller, kDigest, "1 0 0 1 1 0", {}},
      {BundleKind::kArchiveInstaller, std::nullopt, "1 0 0 1 0 0", {}},
      {BundleKind::kArchiveInstaller, kOtherDigest, "1 0 0 1 0 0", {}},
  };
  for (const Case& c : cases) {
    ManagedBundleSpec spec = sample_spec(c.kind, "app");
    spec.expected_sha256 = c.expected;
    SCOPED_TRACE(std::string(bundle_kind_text(c.kind)) + " expected " +
                 c.expected.value_or("<none>"));
    const ManagedAppBundleStatus s =
        prepared_bundle_status(spec, prepared, fs::path("/pkg/app"), kDigest, "given message");
    EXPECT_EQ(flags_of(s), c.flags);
    EXPECT_EQ(s.command, c.command);
    EXPECT_EQ(s.bundle_kind, bundle_kind_text(c.kind));
    EXPECT_EQ(s.executable_path, "/cache/1.2.3/app");
    EXPECT_EQ(s.source_path, "/pkg/app");
    EXPECT_EQ(s.expected_sha256, c.expected);  // as configured, letter case kept
    EXPECT_EQ(s.actual_sha256, kDigest);
    EXPECT_EQ(s.message, "given message");
    EXPECT_TRUE(s.enabled);
  }

  // Without a source the status leaves source_path empty instead of falling back to another path.
  const ManagedAppBundleStatus without_source = prepared_bundle_status(
      sample_spec(BundleKind::kInstaller, "app"), prepared, std::nullopt, kDigest, "m");
  EXPECT_EQ(without_source.source_path, std::nullopt);
}

TEST(BundleStatusBuildersTest, TheOtherFourStates) {
  ManagedBundleSpec spec = sample_spec(BundleKind::kInstaller, "Dravik-Setup.exe");
  // required and an uppercase digest are set so that the identity checks below show them copied
  // unchanged into every state.
  spec.required = true;
  spec.expected_sha256 = kDigestUpper;
  spec.download_url = "http://mirror/downloads/tovimera-bundles/dravik/Dravik-Setup.exe";
  const std::string local = (testing::sandbox().root() / "Dravik-Setup.exe").string();

  struct Case {
    std::string what;
    ManagedAppBundleStatus status;
    std::string flags;
    bool enabled;
    std::optional<std::string> source;
    std::vector<std::string> command;
    std::string message;
  };
  // with_path adds a local bundle path, and neither also drops the URL, so the disabled cases
  // cover all three source choices.
  ManagedBundleSpec with_path = spec;
  with_path.bundle_path = local;
  ManagedBundleSpec neither = spec;
  neither.download_url.reset();
  // A disabled status shows the local path if set, else the URL, else nothing. The placeholder
  // shows no source but a fallback command. An override shows only a local path and is
  // launch-ready only with a non-empty command. Mirror-available shows the URL even when a local
  // path is set.
  const Case cases[] = {
      {"disabled, local path and URL", disabled_bundle_status(with_path), "0 0 0 0 0 0", false,
       local, {}, "Dravik optional bundle is disabled"},
      {"disabled, URL only", disabled_bundle_status(spec), "0 0 0 0 0 0", false,
       spec.download_url, {}, "Dravik optional bundle is disabled"},
      {"disabled, neither", disabled_bundle_status(neither), "0 0 0 0 0 0", false, std::nullopt,
       {}, "Dravik optional bundle is disabled"},
      {"placeholder", placeholder_bundle_status(with_path), "0 0 0 0 0 1", true, std::nullopt,
       {"cmd", "/C", "ping -t 127.0.0.1 > NUL"}, "Dravik is not on the mirror yet"},
      {"override with a command", command_override_bundle_status(with_path, {"dravik", "--x"}),
       "0 0 1 0 0 0", true, local, {"dravik", "--x"}, "using Dravik command override"},
      // The download URL is never shown as the override's source.
      {"override, empty command", command_override_bundle_status(spec, {}), "0 0 0 0 0 0", true,
       std::nullopt, {}, "using Dravik command override"},
      {"mirror available", mirror_available_bundle_status(with_path), "0 0 0 0 0 0", true,
       spec.download_url, {}, "controlled mirror bundle is available but not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ManagedAppBundleStatus& s = c.status;
    EXPECT_EQ(flags_of(s), c.flags);
    EXPECT_EQ(s.enabled, c.enabled);
    EXPECT_EQ(s.source_path, c.source);
    EXPECT_EQ(s.command, c.command);
    EXPECT_EQ(s.message, c.message);
    // None of these four states has a prepared file or a computed digest.
    EXPECT_EQ(s.executable_path, std::nullopt);
    EXPECT_EQ(s.actual_sha256, std::nullopt);
    // The identity always comes from the ManagedBundleSpec.
    EXPECT_EQ(s.app_id, "dravik");
    EXPECT_EQ(s.display_name, "Dravik");
    EXPECT_EQ(s.bundle_kind, "installer");
    EXPECT_TRUE(s.required);
    EXPECT_EQ(s.version, "1.2.3");
    EXPECT_EQ(s.install_dir, spec.install_dir.string());
    EXPECT_EQ(s.expected_sha256, kDigestUpper);
  }
}

TEST(BundleStatusBuildersTest, PathsBecomeTextLossily) {
  ManagedBundleSpec spec = sample_spec(BundleKind::kExecutable, "app");
  // The byte \xff is not valid UTF-8; the install dir, the prepared path and the source path each
  // carry one such byte.
  spec.install_dir = "/cache/bad-\xff";
  spec.expected_sha256 = kDigest;
  const ManagedAppBundleStatus s = prepared_bundle_status(
      spec, "/cache/bad-\xff/1.2.3/app", fs::path("/pkg/\xfe"), kDigest, "m");
  // Each bad byte comes out as the same three-byte sequence in install_dir, executable_path,
  // source_path and the command's first word, so every field holds valid text.
  EXPECT_EQ(s.install_dir, "/cache/bad-\xef\xbf\xbd");
  EXPECT_EQ(s.executable_path, "/cache/bad-\xef\xbf\xbd/1.2.3/app");
  EXPECT_EQ(s.source_path, "/pkg/\xef\xbf\xbd");
  EXPECT_EQ(s.command.front(), "/cache/bad-\xef\xbf\xbd/1.2.3/app");
}

}  // namespace
}  // namespace tovimera
