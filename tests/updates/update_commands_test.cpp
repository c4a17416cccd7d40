/*
 * Tests for the update check commands: version comparison, words that make a rollout mandatory,
 * where module downloads resolve, and the full app-update check against either a scripted HTTP
 * server or a manifest file in a sandbox. The helpers build a module list, sign it with the test
 * signing key and dump it as text. UpdateServer then answers requests sent to the built-in update
 * host, or the file is written where a source names it. Each test reads the fields of
 * AppUpdateCheckResult or UpdateCheckResult, and the error texts. Several tests also count the
 * connections made, to show that a refused source is never sent.
 */
#include "updates/update_commands.h"

#include <gtest/gtest.h>

#include "common/path_from_text.h"
#include "support/error_of.h"
#include "support/loopback_dialer.h"
#include "support/request_line_breakers.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"
#include "support/update_signing.h"
#include "updates/update_policy.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::http_reply;
using testing::read_request;
using testing::sandbox;
using testing::ScriptedServer;
using testing::send;
using testing::write_file;

// Sixty-four characters, the length of a hex SHA-256 digest, so every module built below has a
// digest of the right shape.
const std::string kSha(64, 'a');

// Every module gets version "1" and the same digest. Only the name, url and required flag vary
// between tests.
Json module_value(std::string_view name, std::string_view url, bool required) {
  return Json{{"name", name}, {"version", "1"}, {"sha256", kSha}, {"url", url}, {"required", required}};
}

// Signs the manifest before dumping it. Any edit to the returned text after this, as in
// RejectedNewerManifestOffersNoUpdate, invalidates the signature.
std::string manifest_text(std::string_view version, Json modules,
                          std::optional<std::string> rollout_policy = std::nullopt) {
  Json manifest = {{"version", version}, {"released_at", "2026-12-01"}, {"modules", std::move(modules)}};
  // With no policy given the key is left out entirely rather than set to null.
  if (rollout_policy) manifest["rollout_policy"] = *rollout_policy;
  return testing::sign_manifest_value(manifest).dump();
}

std::string default_source() { return update_base_url() + "updates/tovimera/latest.json"; }

// Serves `manifest` at every connection to the built-in update host.
struct UpdateServer {
  // The routing must be set up before any check runs, since the checks dial the update host's own
  // address and port. Route_to_loopback redirects those dials to this server's real loopback port.
  explicit UpdateServer(const std::string& manifest)
      : server({{read_request(), send(http_reply("200 OK", manifest))}}) {
    // Only the address and port of the update host are redirected. Other loopback ports, such as
    // those in the refusal tests, are not redirected.
    testing::route_to_loopback("127.0.0.1", 9999, server.port());
  }
  ScriptedServer server;
};

TEST(UpdateCommands, VersionComparisonByDigitRunsOfAnySize) {
  const std::pair<std::string_view, bool> cases[] = {
      {"0.1.38", false},       {"0.1.39", true},         {"v0.2", true},
      {"1", true},             {"0.1.38.1", true},       {"0.1.100", true},
      {"0.1.4", false},        {"0.1.38.0", false},      {"0.1.38-hotfix", false},
      {"0.1.038", false},      {"", false},              {"beta", false},
      {"0.1.18446744073709551616", true},  // one above 2^64 is compared, not dropped
      {"0.0.18446744073709551616.99", false},
  };
  for (const auto& [latest, newer] : cases) {
    // The current version is passed in explicitly here, while check_app_update reports 0.1.38 as
    // the running version.
    EXPECT_EQ(is_newer_version(latest, "0.1.38"), newer) << latest;
  }
  EXPECT_FALSE(is_newer_version("", ""));
  // Both numbers exceed 64 bits and differ only in their last digit, so the comparison cannot rely
  // on fixed-width integers.
  EXPECT_TRUE(is_newer_version("99999999999999999999999", "99999999999999999999998"));
  // Leading zeros are stripped, so "01" gives "1" and the run "0" gives an empty string. Letters
  // split runs, so "2a3" gives "2" and "3". The trailing bytes, which are not ASCII digits, add no
  // run.
  EXPECT_EQ(parse_version_numbers("v01.0.2a3\xd9\xa3"), (std::vector<std::string>{"1", "", "2", "3"}));
}

// As the cases show, case and surrounding blanks are ignored, and one of these words anywhere in
// the policy makes it mandatory, even inside another word. "non-mandatory" and "enforced"
// therefore count, while "forc e", "all" and an empty policy do not.
TEST(UpdateCommands, MandatoryPolicyWords) {
  const std::pair<std::string_view, bool> cases[] = {
      {"all", false},      {"", false},           {"Mandatory", true},  {" CRITICAL ", true},
      {"force", true},     {"non-mandatory", true}, {"enforced", true}, {"required now", true},
      {"gradual", false},  {"forc e", false},
  };
  for (const auto& [policy, mandatory] : cases) {
    EXPECT_EQ(is_mandatory_policy(policy), mandatory) << policy;
  }
}

// A relative "./" url resolves against the folder of a remote manifest, with repeated slashes
// collapsed ("updates//latest.json" with "./x" gives base + "updates/x"). A local manifest accepts
// only absolute urls under the base. Any url, given or resolved, that falls outside the base gets
// the base refusal text.
TEST(UpdateCommands, DownloadUrlTable) {
  const std::string base = update_base_url();
  const std::string remote = default_source();
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{remote, "./vimera-shell.zip"}, base + "updates/tovimera/vimera-shell.zip"},
      {{remote, " " + base + "shell.zip "}, base + "shell.zip"},
      {{base + "updates//latest.json", "./x"}, base + "updates/x"},
      {{"/srv/latest.json", base + "shell.zip"}, base + "shell.zip"},
      {{"/srv/latest.json", "./vimera-shell.zip"}, "unsupported update download url: ./vimera-shell.zip"},
      {{remote, "file:///opt/shell.zip"}, "unsupported update download url: file:///opt/shell.zip"},
      {{remote, "http://127.0.0.1:8080/shell.zip"}, update_base_refusal("http://127.0.0.1:8080/shell.zip")},
      {{"http://127.0.0.1:8080/m/latest.json", "./shell.zip"},
       update_base_refusal("http://127.0.0.1:8080/m/shell.zip")},
  };
  for (const auto& [input, expected] : cases) {
    // of_source decides from the source text alone whether the origin is a URL folder or a local
    // folder.
    Result<std::string> url = resolve_download_url(ManifestOrigin::of_source(input.first), input.second);
    // Folding value and error into one string lets a single table hold both outcomes.
    EXPECT_EQ(url.ok() ? *url : url.error(), expected) << input.first << " " << input.second;
  }
}

// Remote manifest 0.2.0 against current 0.1.38 with policy "Critical fix", so an update is
// available and mandatory.
TEST(UpdateCommands, AppUpdateFromTheDefaultSource) {
  UpdateServer updates(manifest_text(
      "0.2.0",
      Json::array({module_value("proxy-core", update_base_url() + "proxy.zip", true),
                   module_value("vimera-shell", "./vimera-shell.zip", false)}),
      "Critical fix"));
  Result<AppUpdateCheckResult> result = check_app_update();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->current_version, "0.1.38");
  EXPECT_EQ(result->latest_version, "0.2.0");
  EXPECT_TRUE(result->update_available);
  EXPECT_TRUE(result->mandatory);
  EXPECT_EQ(result->source, default_source());
  // The download url comes from the non-required vimera-shell module, listed second, not from the
  // required proxy-core module listed first.
  EXPECT_EQ(result->download_url, update_base_url() + "updates/tovimera/vimera-shell.zip");
  EXPECT_EQ(result->to_json()["modules"].size(), 2u);
  // Sixty characters cover exactly "GET " and the 56-character path, stopping before " HTTP/1.1".
  EXPECT_EQ(updates.server.requests().at(0).substr(0, 60),
            "GET /downloads/tovimera-bundles/updates/tovimera/latest.json");
}

TEST(UpdateCommands, AppUpdateFromALocalManifestNamedByTheEnvironment) {
  const fs::path path = sandbox().root() / "release" / "latest.json";
  write_file(path, manifest_text("0.1.40",
                                 Json::array({module_value("vimera-shell", "./vimera-shell.zip", false),
                                              module_value("switch-core", "./switch.zip", true),
                                              module_value("proxy-core", update_base_url() + "p.zip", true)}),
                                 "mandatory"));
  // The blanks around the path are trimmed: the reported source is the bare path.
  testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", "  " + path.string() + "  ");
  Result<AppUpdateCheckResult> result = check_app_update();
  ASSERT_TRUE(result.ok()) << result.error();
  // accepted means the signature held. Mandatory comes from the policy "mandatory" together with
  // 0.1.40 being newer than 0.1.38.
  EXPECT_TRUE(result->accepted && result->update_available && result->mandatory);
  EXPECT_EQ(result->source, path.string());
  // The shell's relative url and the first required module's give no URL
  // for a local manifest; later required modules are not tried.
  EXPECT_FALSE(result->download_url.has_value());

  // A value of only blanks is trimmed to nothing and reported as an error. It does not fall back
  // to the default source.
  testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", " \t ");
  EXPECT_EQ(check_app_update().error(), "update manifest source is required");
}

TEST(UpdateCommands, RejectedNewerManifestOffersNoUpdate) {
  std::string text = manifest_text(
      "9.0.0", Json::array({module_value("proxy-core", update_base_url() + "p.zip", true)}), "force");
  // Overwrites the ten-character released_at value after signing, with text of the same length.
  // The JSON still parses and only the signature check fails.
  text.replace(text.find("2026-12-01"), 10, "2026-12-02");
  const fs::path path = sandbox().root() / "latest.json";
  write_file(path, text);
  Result<AppUpdateCheckResult> result = check_app_update_from(path.string());
  // A rejected signature is still a successful check result, not an error. The rejection shows up
  // in its fields.
  ASSERT_TRUE(result.ok()) << result.error();
  // Even a far newer version offers no update and is not mandatory once the signature fails.
  EXPECT_FALSE(result->accepted || result->signature_valid || result->update_available ||
               result->mandatory);
  EXPECT_TRUE(result->rejection_reason->starts_with("signature rejected: "));
  // The download url and module list are still filled in from the unverified manifest.
  EXPECT_EQ(result->download_url, update_base_url() + "p.zip");
  EXPECT_EQ(result->modules.size(), 1u);
}

// Version 0.1.4 is older than 0.1.38, because 4 is smaller than 38 as a number.
TEST(UpdateCommands, OlderOrEqualVersionsAreNeverMandatory) {
  const fs::path path = sandbox().root() / "latest.json";
  write_file(path, manifest_text("0.1.4", Json::array({module_value("proxy-core", "./p.zip", false)}),
                                 "mandatory"));
  Result<AppUpdateCheckResult> result = check_app_update_from(path.string());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->accepted);
  EXPECT_FALSE(result->update_available || result->mandatory);
  // The policy text is reported as written even though it has no effect here.
  EXPECT_EQ(result->rollout_policy, "mandatory");
  EXPECT_FALSE(result->download_url.has_value());
}

TEST(UpdateCommands, CheckManifestSources) {
  // The server would answer, but a source outside the update base must be refused before it is
  // dialed. The zero connection count below proves it.
  ScriptedServer elsewhere({{read_request(), send(http_reply("200 OK", "{}"))}});
  EXPECT_EQ(check_update_manifest(elsewhere.url("/latest.json")).error(),
            update_base_refusal(elsewhere.url("/latest.json")));
  EXPECT_EQ(elsewhere.connection_count(), 0u);

  UpdateServer updates(manifest_text("0.2.0", Json::array({module_value("proxy-core", "./a.zip", true)})));
  // The leading newline and trailing blank are trimmed before the base check.
  Result<UpdateCheckResult> remote = check_update_manifest("\n" + default_source() + " ");
  ASSERT_TRUE(remote.ok()) << remote.error();
  EXPECT_TRUE(remote->accepted);
  // A remote manifest gives modules no local artifact path.
  EXPECT_FALSE(remote->modules[0].artifact_path.has_value());

  // The upper-case scheme is not recognised as http, so the text is opened as a file path that
  // does not exist.
  EXPECT_EQ(check_update_manifest("HTTP://127.0.0.1:9999/latest.json").error(),
            "No such file or directory (os error 2)");
}

// A source under the update base goes into the request line as it is: a
// line break there would add header lines of the source's choosing and a
// blank would split the line, so such a source is refused unsent.
TEST(UpdateCommands, ASourceWithABlankOrControlByteIsRefusedBeforeAnyConnection) {
  // A real update server is running so that a zero connection count at the end means the check
  // refused, not that nothing was listening.
  UpdateServer updates(manifest_text("0.2.0", Json::array({module_value("proxy-core", "./a.zip", true)})));
  const std::string folder = update_base_url() + "updates/";
  // Each entry pairs the raw bytes with the escaped form the error message is expected to quote.
  for (const auto& [bytes, escaped] : testing::request_line_breakers()) {
    SCOPED_TRACE(escaped);
    // The error quotes the source with the bad bytes escaped, so the message itself carries no raw
    // control byte.
    Result<UpdateCheckResult> check = check_update_manifest(folder + "a" + bytes + "b.json");
    EXPECT_EQ(testing::error_of(check),
              "update URL must not contain blanks or control characters; rejected " + folder + "a" +
                  escaped + "b.json");
    if (bytes.find('\0') != std::string::npos) continue;  // no environment value holds one
    // The same rule applies when the source comes from the environment for the full app check.
    testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", folder + "latest" + bytes + "x.json");
    EXPECT_EQ(testing::error_of(check_app_update()),
              "update URL must not contain blanks or control characters; rejected " + folder +
                  "latest" + escaped + "x.json");
  }
  // Every refusal above happened before any connection to the update host.
  EXPECT_EQ(updates.server.connection_count(), 0u);

  // Outside the base the refusal quotes the source with the same escapes.
  EXPECT_EQ(check_update_manifest("http://127.0.0.1:1/a\r\nX-Injected: 1").error(),
            "TOVIMERA only downloads updates from " + update_base_url() +
                "; rejected http://127.0.0.1:1/a%0D%0AX-Injected:%201");
}

// The file a path names ends at its first NUL for the system, so a source
// holding one would check another file than the one named.
TEST(UpdateCommands, ASourcePathHoldingNulIsRefusedNotCut) {
  // The file exists under the plain name, so a path cut at its NUL would find it and wrongly
  // succeed.
  const fs::path named = sandbox().root() / "a";
  write_file(named, manifest_text("0.2.0", Json::array({module_value("proxy-core", "./a.zip", true)})));
  // Proves the plain name reads fine, so the failures below come from the NUL alone.
  ASSERT_TRUE(check_update_manifest(named.string()).ok());
  // Covers a NUL followed by more text and a NUL as the last byte.
  for (const std::string& source : {named.string() + std::string(1, '\0') + "b",
                                     named.string() + std::string(1, '\0')}) {
    Result<UpdateCheckResult> check = check_update_manifest(source);
    EXPECT_EQ(testing::error_of(check), kNulInPathText);
    // The refusal is classed as invalid input, not as a file or network failure.
    EXPECT_EQ(check.error_code(), ErrorCode::kInvalidInput);
    EXPECT_EQ(testing::error_of(check_app_update_from(source)), kNulInPathText);
  }
}

}  // namespace
}  // namespace tovimera
