/*
 * Runs mirror_download_for_spec against a scripted local mirror and checks what it leaves on disk.
 * Each test builds a spec with hermes_spec and starts a Mirror that replays canned HTTP replies.
 * It then calls the download and checks the result, the mirror's connection count and the files
 * under the spec's install directory. download_target fixes where the verified file must land, and
 * downloads_folder checks that nothing else is left beside it. The cases cover refusals before any
 * request, reuse of an already verified file, replacement of an older file only by matching bytes,
 * failed and truncated replies, and two downloads of one target at once.
 */
#include "market/verified_download.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bundle_fixtures.h"
#include "common/sha256.h"
#include "mirror_fixture.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using testing::bundle_url;
using testing::http_reply;
using testing::Mirror;
using testing::mirror_replying;
using testing::read_file;
using testing::sandbox;
using testing::upper;

// The body the mirror serves; its SHA-256 is the digest the spec expects, so any other body fails
// verification.
constexpr std::string_view kBundle = "the hermes agent archive";

// Hermes Agent's archive on the mirror, its digest configured in capitals.
ManagedBundleSpec hermes_spec() {
  ManagedBundleSpec spec = testing::sample_spec(BundleKind::kArchiveInstaller, "hermes-agent.zip");
  spec.app_id = "hermes_agent";
  spec.display_name = "Hermes Agent";
  spec.download_url = bundle_url("hermes/hermes-agent-offline.zip");
  // The configured digest is upper-cased, so the comparison must ignore case; the success test
  // still expects actual_sha256 in the lower-case form sha256_hex returns.
  spec.expected_sha256 = upper(sha256_hex(kBundle));
  return spec;
}

// Expected path of the downloaded file: install dir, then .downloads and 1.2.3, then the last
// segment of the download URL, as the .download test below relies on.
std::filesystem::path download_target(const ManagedBundleSpec& spec) {
  return spec.install_dir / ".downloads" / "1.2.3" / "hermes-agent-offline.zip";
}

// Everything in the downloads folder: only the target may stay there.
std::vector<std::string> downloads_folder(const ManagedBundleSpec& spec) {
  std::vector<std::string> names;
  // Passing an error code makes a missing folder give an empty list instead of throwing.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(download_target(spec).parent_path(), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(VerifiedDownload, NoUrlMeansNothingAndNoRequest) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kBundle));
  ManagedBundleSpec spec = hermes_spec();
  // With no URL the call succeeds with an empty optional rather than failing.
  spec.download_url.reset();
  EXPECT_FALSE(mirror_download_for_spec(spec).value().has_value());
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(spec.install_dir));
}

TEST(VerifiedDownload, RefusalsBeforeAnythingIsFetchedOrCreated) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kBundle));
  ManagedBundleSpec no_digest = hermes_spec();
  no_digest.expected_sha256.reset();
  ManagedBundleSpec bad_digest = hermes_spec();
  // A three-character digest is refused as malformed before anything is compared.
  bad_digest.expected_sha256 = "abc";
  ManagedBundleSpec outside = hermes_spec();
  // The base followed directly by "2/" shares the base as a string prefix, yet it is refused: only
  // URLs under the base plus a slash pass.
  outside.download_url = controlled_mirror_base_url() + "2/hermes.zip";
  const std::pair<ManagedBundleSpec, std::string> cases[] = {
      {no_digest, "Hermes Agent sha256 is required when download url is set"},
      {bad_digest, "Hermes Agent bundle sha256 is invalid"},
      {outside, "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() +
                    "/; rejected " + *outside.download_url},
  };
  // Every refusal happens before a connection opens or a directory is made, as the two checks
  // after the loop show.
  for (const auto& [spec, error] : cases) {
    EXPECT_EQ(mirror_download_for_spec(spec).error(), error);
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(hermes_spec().install_dir));
}

TEST(VerifiedDownload, ADownloadIsVerifiedPlacedAndPrepared) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kBundle));
  const ManagedBundleSpec spec = hermes_spec();
  // The first value() requires success and the second requires a status, since an empty optional
  // means no URL.
  const ManagedAppBundleStatus status = mirror_download_for_spec(spec).value().value();
  EXPECT_EQ(status.message, "downloaded verified Hermes Agent bundle from controlled mirror");
  EXPECT_EQ(status.source_path, *spec.download_url);
  EXPECT_TRUE(status.verified);
  EXPECT_TRUE(status.prepared);
  EXPECT_EQ(status.actual_sha256, sha256_hex(kBundle));
  EXPECT_EQ(read_file(download_target(spec)), kBundle);
  EXPECT_EQ(read_file(prepared_file_path(spec).value()), kBundle);
  // Only the final file remains; no partial or temporary file is left next to it.
  EXPECT_EQ(downloads_folder(spec), std::vector<std::string>{"hermes-agent-offline.zip"});
  // The first 58 characters of the request line cover the method and the mirror path that
  // bundle_url maps to.
  EXPECT_EQ(mirror.server.requests().at(0).substr(0, 58),
            "GET /downloads/tovimera-bundles/hermes/hermes-agent-offlin");
}

TEST(VerifiedDownload, AVerifiedEarlierDownloadIsReusedWithoutARequest) {
  Mirror mirror = mirror_replying(http_reply("200 OK", "never fetched"));
  const ManagedBundleSpec spec = hermes_spec();
  // A file already at the target whose digest matches is reused, so the "never fetched" body is
  // never requested.
  testing::write_file(download_target(spec), kBundle);
  const ManagedAppBundleStatus status = mirror_download_for_spec(spec).value().value();
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  // A reused file reports the same message and source as a fresh download.
  EXPECT_EQ(status.message, "downloaded verified Hermes Agent bundle from controlled mirror");
  EXPECT_EQ(status.source_path, *spec.download_url);
  EXPECT_EQ(read_file(prepared_file_path(spec).value()), kBundle);
}

TEST(VerifiedDownload, AnOlderFileAtTheTargetIsReplacedOnlyByVerifiedBytes) {
  const ManagedBundleSpec spec = hermes_spec();
  // Seeds the target with bytes whose digest does not match, so they must be replaced rather than
  // reused.
  testing::write_file(download_target(spec), "last month's archive");

  {
    Mirror wrong = mirror_replying(http_reply("200 OK", "tampered archive"));
    // The error shows the expected digest as configured and the actual one in lower case.
    EXPECT_EQ(mirror_download_for_spec(spec).error(),
              "Hermes Agent download sha256 mismatch: expected " + *spec.expected_sha256 + ", got " +
                  sha256_hex("tampered archive"));
    // After the mismatch the old file is untouched, nothing extra is left, and no prepared file is
    // made.
    EXPECT_EQ(read_file(download_target(spec)), "last month's archive");
    EXPECT_EQ(downloads_folder(spec), std::vector<std::string>{"hermes-agent-offline.zip"});
    EXPECT_FALSE(std::filesystem::exists(prepared_file_path(spec).value()));
  }
  {
    Mirror missing = mirror_replying(http_reply("404 Not Found", ""));
    EXPECT_EQ(mirror_download_for_spec(spec).error(),
              "controlled mirror download failed: public=controlled mirror returned 404");
    // The head promises 100 bytes but only the 10 of "the hermes" follow, so the download reports
    // truncation with both counts.
    Mirror cut = mirror_replying("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nthe hermes");
    EXPECT_EQ(mirror_download_for_spec(spec).error(),
              "controlled mirror download failed: public=controlled mirror response truncated: "
              "downloaded 10 of 100 bytes");
    // Neither the 404 nor the truncated reply touched the old file.
    EXPECT_EQ(read_file(download_target(spec)), "last month's archive");
    EXPECT_EQ(downloads_folder(spec), std::vector<std::string>{"hermes-agent-offline.zip"});
  }
  {
    Mirror good = mirror_replying(http_reply("200 OK", kBundle));
    // Once a matching body arrives, the older file is overwritten at the same path.
    ASSERT_TRUE(mirror_download_for_spec(spec).ok());
    EXPECT_EQ(read_file(download_target(spec)), kBundle);
    EXPECT_EQ(downloads_folder(spec), std::vector<std::string>{"hermes-agent-offline.zip"});
  }
}

TEST(VerifiedDownload, ATargetNamedLikeATemporaryFileStillWorks) {
  Mirror mirror = mirror_replying(http_reply("200 OK", kBundle));
  ManagedBundleSpec spec = hermes_spec();
  // The target's own name ends in .download; the verified bytes must still end up under exactly
  // that name.
  spec.download_url = bundle_url("hermes/hermes-agent-offline.download");
  ASSERT_TRUE(mirror_download_for_spec(spec).ok());
  EXPECT_EQ(read_file(download_target(spec).parent_path() / "hermes-agent-offline.download"), kBundle);
}

TEST(VerifiedDownload, TwoDownloadsOfOneTargetAtOnceBothEndWell) {
  // Each connection sends the head and holds the body until both are in, so
  // the two downloads overlap.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBundle.size()) + "\r\n\r\n";
  // await_connections(2) holds each body until a second connection opens, so both downloads must
  // be in flight together.
  Mirror mirror({{testing::read_request(), testing::send(head), testing::await_connections(2),
                  testing::send(std::string(kBundle))}});
  const ManagedBundleSpec spec = hermes_spec();
  // Seeded with errors so a call that never assigns fails the checks below.
  Result<std::optional<ManagedAppBundleStatus>> first = Error{"not run"};
  Result<std::optional<ManagedAppBundleStatus>> second = Error{"not run"};
  // The second download runs on another thread while the first runs here, both aimed at the same
  // target.
  std::thread other([&] { second = mirror_download_for_spec(spec); });
  first = mirror_download_for_spec(spec);
  other.join();
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  // Two connections: neither download reused the other's file, since both started before either
  // had one.
  EXPECT_EQ(mirror.server.connection_count(), 2u);
  EXPECT_EQ(read_file(download_target(spec)), kBundle);
  EXPECT_EQ(read_file(prepared_file_path(spec).value()), kBundle);
  // Both finished with a single target file and no leftovers from either.
  EXPECT_EQ(downloads_folder(spec), std::vector<std::string>{"hermes-agent-offline.zip"});
}

}  // namespace
}  // namespace tovimera
