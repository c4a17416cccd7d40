/*
 * Tests check_official_codex_package and bundle_package_file_name. official_codex builds a spec
 * that passes every check. Each case changes some of its fields, and rule_result turns the Status
 * into "pass" or the error text. Cases that break two fields at once show which check refuses
 * first. off_mirror and wrong_name rebuild the two error texts that depend on input.
 */
#include "market/official_package.h"

#include <gtest/gtest.h>

#include "market/app_catalogue.h"
#include "market/codex_store_app.h"
#include "mirror_fixture.h"
#include "support/market_settings.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::bundle_url;
using testing::kOfficialCodexArm64PackageSha256;
using testing::kOfficialCodexX64PackageSha256;
using testing::set_env;

// A Codex ManagedBundleSpec that passes every step: the official channel, a pinned digest
// and a Store package name.
ManagedBundleSpec official_codex() {
  ManagedBundleSpec spec;
  spec.app_id = "codex";
  spec.display_name = "Codex";
  spec.required = true;
  spec.enabled = true;
  spec.official_package_required = true;
  spec.version = std::string(kCodexOfficialChannel);
  spec.install_dir = "/unused";
  spec.executable_name = "codex-official-store.msix";
  // The x64 pinned digest; the arm64 one is accepted as well, as the digest cases show.
  spec.expected_sha256 = std::string(kOfficialCodexX64PackageSha256);
  return spec;
}

// Collapses the Status into one string so each expected outcome, success included, compares as
// text.
std::string rule_result(const ManagedBundleSpec& spec) {
  const Status checked = check_official_codex_package(spec);
  return checked ? "pass" : checked.error();
}

// The slash after the base is part of the rule, so a URL that merely starts with the base text is
// refused.
std::string off_mirror(std::string_view url) {
  return "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() + "/; rejected " +
         std::string(url);
}

std::string wrong_name(std::string_view name) {
  return "Codex must be the official full Codex Store package "
         "(.msix/.msixbundle/.appx/.appxbundle), got " +
         std::string(name);
}

// Check order read from the two-field cases: manifest error, then a URL off the mirror, then the
// channel, then whether a digest is present, then whether it is pinned, then the package name.
TEST(CheckOfficialCodexPackage, FirstRefusingStepGivesTheError) {
  // Starts with the base text but goes on with -evil instead of a slash, so it lies off the
  // mirror.
  const std::string outside = "http://127.0.0.1:9999/downloads/tovimera-bundles-evil/codex.msix";
  const std::string not_pinned(64, 'a');
  const struct {
    const char* what;
    void (*change)(ManagedBundleSpec&, const std::string&);
    std::string want;
  } cases[] = {
      {"official", [](ManagedBundleSpec&, const std::string&) {}, "pass"},
      {"manifest refused before everything",
       [](ManagedBundleSpec& s, const std::string& url) {
         s.manifest_error = "bundle manifest is broken";
         s.download_url = url;
         s.version = "other";
       },
       "bundle manifest is broken"},
      {"URL off the mirror before the channel",
       [](ManagedBundleSpec& s, const std::string& url) {
         s.download_url = url;
         s.version = "other";
       },
       off_mirror(outside)},
      {"channel",
       [](ManagedBundleSpec& s, const std::string&) {
         // Dropping the digest too shows the channel is checked before the digest.
         s.version = "official-msstore-9PLM9XGG6VKS";
         s.expected_sha256.reset();
       },
       "Codex must use official full Codex Store package channel " +
           std::string(kCodexOfficialChannel) + "; got official-msstore-9PLM9XGG6VKS"},
      {"missing digest before the name",
       [](ManagedBundleSpec& s, const std::string&) {
         s.expected_sha256.reset();
         // The name is also wrong here, yet the missing-digest error wins.
         s.executable_name = "codex.exe";
       },
       "Codex official full Codex Store package sha256 is required"},
      {"digest not pinned",
       [](ManagedBundleSpec& s, const std::string&) { s.expected_sha256 = std::string(64, 'a'); },
       "Codex official full Codex Store package sha256 must be one of " +
           std::string(kOfficialCodexArm64PackageSha256) + " or " +
           std::string(kOfficialCodexX64PackageSha256) + "; got " + not_pinned},
      {"pinned digest with a blank",
       [](ManagedBundleSpec& s, const std::string&) {
         // A leading blank is not trimmed. The value fails the pinned check and is echoed as
         // given, hence two spaces after got.
         s.expected_sha256 = " " + std::string(kOfficialCodexArm64PackageSha256);
       },
       "Codex official full Codex Store package sha256 must be one of " +
           std::string(kOfficialCodexArm64PackageSha256) + " or " +
           std::string(kOfficialCodexX64PackageSha256) + "; got  " +
           std::string(kOfficialCodexArm64PackageSha256)},
      {"suffix in capitals",
       [](ManagedBundleSpec& s, const std::string&) { s.executable_name = "codex.MSIX"; },
       wrong_name("codex.MSIX")},
      {"not a Store package",
       [](ManagedBundleSpec& s, const std::string&) { s.executable_name = "codex-setup.exe"; },
       wrong_name("codex-setup.exe")},
  };
  // A fresh spec per case keeps changes from carrying over; outside is passed for the cases that
  // set a URL.
  for (const auto& c : cases) {
    ManagedBundleSpec spec = official_codex();
    c.change(spec, outside);
    EXPECT_EQ(rule_result(spec), c.want) << c.what;
  }
}

TEST(CheckOfficialCodexPackage, PinnedDigestsMatchInAnyLetterCase) {
  for (std::string_view pinned : {kOfficialCodexArm64PackageSha256, kOfficialCodexX64PackageSha256}) {
    ManagedBundleSpec spec = official_codex();
    std::string shouted(pinned);
    // Cast to unsigned char first, because toupper on a negative char value is undefined.
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    spec.expected_sha256 = shouted;
    EXPECT_EQ(rule_result(spec), "pass") << pinned;
  }
}

// The name comes from the URL's last segment as written, else the local
// package, else the prepared name.
TEST(CheckOfficialCodexPackage, PackageNameSources) {
  // The URL's last segment is taken raw, so a query, a trailing blank or an empty segment stay in
  // the name and fail; the bare base yields its last folder name. With no URL, the local path's
  // file name is used, a trailing slash being tolerated. When that path has no usable name (.. or
  // invalid UTF-8), executable_name is checked instead. Only the final suffix counts and it is
  // case-sensitive, while a bare .msix passes.
  const struct {
    std::optional<std::string> url;
    std::optional<fs::path> bundle_path;
    std::string executable_name;
    std::string want;
  } cases[] = {
      {bundle_url("codex/x64/Codex.msixbundle"), "/p/setup.exe", "c.exe", "pass"},
      {bundle_url("codex/x64/Codex.appxbundle"), std::nullopt, "c.exe", "pass"},
      {bundle_url("codex/x64/codex.msix?sig=1"), std::nullopt, "c.msix",
       wrong_name("codex.msix?sig=1")},
      {bundle_url("codex/x64/codex.msix "), std::nullopt, "c.msix", wrong_name("codex.msix ")},
      {bundle_url("codex/x64/"), std::nullopt, "c.msix", wrong_name("")},
      {controlled_mirror_base_url(), std::nullopt, "c.msix", wrong_name("tovimera-bundles")},
      {std::nullopt, "/p/codex.appx", "c.exe", "pass"},
      {std::nullopt, "/p/setup.exe", "c.msix", wrong_name("setup.exe")},
      {std::nullopt, "/p/codex.appx/", "c.exe", "pass"},
      {std::nullopt, "/p/..", "c.msix", "pass"},
      {std::nullopt, "/p/\xff.exe", "c.msix", "pass"},
      {std::nullopt, std::nullopt, ".msix", "pass"},
      {std::nullopt, std::nullopt, "codex.msix.exe", wrong_name("codex.msix.exe")},
  };
  for (const auto& c : cases) {
    ManagedBundleSpec spec = official_codex();
    spec.download_url = c.url;
    spec.bundle_path = c.bundle_path;
    spec.executable_name = c.executable_name;
    EXPECT_EQ(rule_result(spec), c.want) << c.url.value_or("") << " | "
                                         << c.bundle_path.value_or("").string();
  }
}

// Other apps, and Codex with the test switch, pass once the manifest and the
// URL rule have.
TEST(CheckOfficialCodexPackage, OnlyTheSharedStepsApplyWithoutTheOfficialRequirement) {
  const std::string outside = "https://example.invalid/dravik.exe";
  // Codex has the flag cleared, the others have it set. A non-Store name, no digest and another
  // channel still pass, so the Codex rules need both the codex id and the flag.
  for (const char* app_id : {"codex", "dravik", "openclaw", "claude_code", "hermes_agent"}) {
    ManagedBundleSpec spec = official_codex();
    spec.app_id = app_id;
    spec.official_package_required = std::string_view(app_id) != "codex";
    spec.version = "pending-mirror";
    spec.expected_sha256.reset();
    spec.executable_name = "setup.exe";
    EXPECT_EQ(rule_result(spec), "pass") << app_id;
    spec.download_url = outside;
    EXPECT_EQ(rule_result(spec), off_mirror(outside)) << app_id;
    // The URL is still off the mirror here, so the manifest error outranks it.
    spec.manifest_error = "manifest refused";
    EXPECT_EQ(rule_result(spec), "manifest refused") << app_id;
  }
}

// codex_bundle_spec reads the environment. By default its channel is refused. The switch at
// exactly 1 lifts the Codex rules, but a URL from the environment is still held to the mirror. Yes
// leaves the rules on.
TEST(CheckOfficialCodexPackage, TestSwitchActsThroughTheCatalogue) {
  const std::string channel_error = "Codex must use official full Codex Store package channel " +
                                    std::string(kCodexOfficialChannel) +
                                    "; got official-msstore-9PLM9XGG6VKS";
  EXPECT_EQ(rule_result(codex_bundle_spec()), channel_error);
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "1");
  EXPECT_EQ(rule_result(codex_bundle_spec()), "pass");
  set_env("TOVIMERA_CODEX_BUNDLE_URL", "http://127.0.0.1:1/codex.msix");
  EXPECT_EQ(rule_result(codex_bundle_spec()), off_mirror("http://127.0.0.1:1/codex.msix"));
  set_env("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE", "Yes");
  set_env("TOVIMERA_CODEX_BUNDLE_URL", bundle_url("codex.msix"));
  EXPECT_EQ(rule_result(codex_bundle_spec()), channel_error);
}

// A given name always wins. Otherwise the local path's file name is used, and it is absent for /,
// .., an empty path or invalid UTF-8.
TEST(BundlePackageFileName, GivenNameThenTheLocalPackagesName) {
  ManagedBundleSpec spec = official_codex();
  EXPECT_EQ(bundle_package_file_name(std::nullopt, spec), std::nullopt);
  EXPECT_EQ(bundle_package_file_name("given.msix", spec), "given.msix");
  spec.bundle_path = "/downloads/Codex Store.msix";
  EXPECT_EQ(bundle_package_file_name("given.msix", spec), "given.msix");
  EXPECT_EQ(bundle_package_file_name(std::nullopt, spec), "Codex Store.msix");
  for (const char* nameless : {"/", "/downloads/..", "", "/downloads/\xc3"}) {
    spec.bundle_path = nameless;
    EXPECT_EQ(bundle_package_file_name(std::nullopt, spec), std::nullopt) << nameless;
  }
}

}  // namespace
}  // namespace tovimera
