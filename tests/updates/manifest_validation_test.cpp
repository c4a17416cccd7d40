/*
 * Tests manifest validation from records, JSON text and local files: structural checks run in a
 * fixed order with exact messages, a bad signature yields an ok but unaccepted result, local
 * artifacts are hashed and compared, relative URLs resolve against the manifest's origin, and odd
 * local files fail fast. Record helpers build proxy-core manifests whose signature is not base64,
 * so structure is tested on its own; JSON helpers build values signed with the test key.
 * local_error turns every ok result into "(accepted)", so each case compares one string.
 */
#include "updates/manifest_validation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "common/sha256.h"
#include "support/child_run.h"
#include "support/sandbox.h"
#include "support/update_signing.h"
#include "updates/update_apply.h"
#include "updates/update_policy.h"

namespace tovimera {
namespace {

using testing::kTestUpdatePublicKey;
using testing::sandbox;
using testing::write_file;

// A 64-character lower-case hex digest that matches no artifact; it is used where only the
// digest's shape matters.
const std::string kSha(64, 'a');

// The signature text is not base64, so these records pass structure and are then rejected on
// signature: the space after "not" gives "Invalid symbol 32, offset 3.".
UpdateManifest manifest_with(std::vector<UpdateModule> modules) {
  UpdateManifest manifest;
  manifest.version = "0.2.0";
  manifest.released_at = "2026-12-01";
  manifest.signature = "not checked before the structure";
  manifest.modules = std::move(modules);
  return manifest;
}

// Modules default to a required version 1.0 whose file URL points outside the sandbox.
UpdateModule module(std::string name, std::string url = "file:///nowhere/a.zip") {
  return UpdateModule{std::move(name), "1.0", kSha, std::move(url), true};
}

// Adds the test-key signature to a manifest JSON value.
Json signed_value(const Json& manifest) { return testing::sign_manifest_value(manifest); }

Json manifest_value(Json modules) {
  return Json{{"version", "0.2.0"}, {"released_at", "2026-12-01"}, {"modules", std::move(modules)}};
}

Json module_value(std::string_view name, std::string_view url, std::string_view sha256,
                  bool required = true) {
  return Json{{"name", name}, {"version", "1.0"}, {"sha256", sha256}, {"url", url},
              {"required", required}};
}

const ManifestOrigin kLocalOrigin = ManifestOrigin::local_folder("/srv");

// A signature rejection is still an ok result, so it also reads as "(accepted)" here; only
// structural and read errors come through as text.
std::string local_error(const UpdateManifest& manifest, const ManifestOrigin& origin = kLocalOrigin) {
  Result<UpdateCheckResult> result = validate_manifest(manifest, origin, kTestUpdatePublicKey);
  return result.ok() ? "(accepted)" : result.error();
}

TEST(ManifestValidation, StructuralChecksRunInTheirFixedOrder) {
  using Change = std::function<void(UpdateManifest&)>;
  // Each case breaks one rule of a valid one-module manifest; blank values count as missing, names
  // match exactly with no trimming or case folding (so the message shows " proxy-core" with its
  // double space), and sha256 must be 64 hex characters with no surrounding spaces.
  const std::pair<Change, std::string> cases[] = {
      // Everything wrong at once: the version is reported first.
      {[](UpdateManifest& m) {
         // Version, released_at and modules are all bad at once; only the first failure is
         // reported.
         m.version = "   ";
         m.released_at = "";
         m.modules.clear();
       },
       "manifest version is required"},
      {[](UpdateManifest& m) { m.released_at = "\t"; }, "manifest released_at is required"},
      {[](UpdateManifest& m) { m.signature = " \xe3\x80\x80"; }, "manifest signature is required"},
      {[](UpdateManifest& m) { m.modules.clear(); }, "manifest must declare at least one module"},
      {[](UpdateManifest& m) { m.modules[0].name = " "; }, "module name is required"},
      {[](UpdateManifest& m) { m.modules[0].name = " proxy-core"; }, "unsupported module  proxy-core"},
      {[](UpdateManifest& m) { m.modules[0].name = "Proxy-Core"; }, "unsupported module Proxy-Core"},
      {[](UpdateManifest& m) { m.modules.push_back(module("proxy-core")); },
       "duplicate module proxy-core"},
      // The first module passes all of its checks before the second is seen.
      {[](UpdateManifest& m) {
         m.modules[0].url = "https://elsewhere/a.zip";
         m.modules.push_back(module("proxy-core"));
       },
       "unsupported artifact url: https://elsewhere/a.zip"},
      {[](UpdateManifest& m) { m.modules[0].version = ""; }, "proxy-core version is required"},
      {[](UpdateManifest& m) { m.modules[0].sha256.pop_back(); }, "proxy-core sha256 is invalid"},
      {[](UpdateManifest& m) { m.modules[0].sha256[5] = 'g'; }, "proxy-core sha256 is invalid"},
      {[](UpdateManifest& m) { m.modules[0].sha256.back() = ' '; }, "proxy-core sha256 is invalid"},
      {[](UpdateManifest& m) { m.modules[0].sha256 = " " + kSha; }, "proxy-core sha256 is invalid"},
      {[](UpdateManifest& m) { m.modules[0].url = " \n"; }, "proxy-core url is required"},
      {[](UpdateManifest& m) { m.modules[0].url = "HTTP://127.0.0.1:9999/downloads/tovimera-bundles/a"; },
       "unsupported artifact url: HTTP://127.0.0.1:9999/downloads/tovimera-bundles/a"},
      {[](UpdateManifest& m) { m.modules[0].url = "http://127.0.0.1:9998/a.zip"; },
       update_base_refusal("http://127.0.0.1:9998/a.zip")},
      {[](UpdateManifest& m) { m.modules[0].url = "./"; }, "Is a directory (os error 21)"},
  };
  for (const auto& [change, error] : cases) {
    UpdateManifest manifest = manifest_with({module("proxy-core")});
    change(manifest);
    // A local origin at the sandbox root makes "./" name a real folder, which gives the directory
    // read error (os error 21).
    EXPECT_EQ(local_error(manifest, ManifestOrigin::local_folder(sandbox().root())), error);
  }
  UpdateManifest upper_case_digest = manifest_with({module("proxy-core")});
  // Upper-case hex digits are allowed, unlike the malformed digests above.
  upper_case_digest.modules[0].sha256 = "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef";
  EXPECT_EQ(local_error(upper_case_digest), "(accepted)") << "structure passes; signature decides";
}

TEST(ManifestValidation, BadSignatureIsARejectedResultWithEveryModule) {
  // The second module's URL keeps its surrounding spaces in the result, so URLs are reported as
  // written.
  UpdateManifest manifest =
      manifest_with({module("proxy-core"), module("codex-bundle", "  ./codex.zip  ")});
  manifest.modules[1].required = false;
  // A bad signature is not an error: the result has accepted false, the decode error both bare and
  // prefixed in rejection_reason, rollout_policy "all" although the record left it unset, and
  // every module listed without an artifact path.
  Result<UpdateCheckResult> result = validate_manifest(manifest, kLocalOrigin, kTestUpdatePublicKey);
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string signature_error = "signature base64 decode failed: Invalid symbol 32, offset 3.";
  EXPECT_EQ(result->to_json().dump(),
            Json({{"accepted", false},
                  {"manifest_version", "0.2.0"},
                  {"released_at", "2026-12-01"},
                  {"rollout_policy", "all"},
                  {"min_shell_version", nullptr},
                  {"signature_valid", false},
                  {"signature_error", signature_error},
                  {"rejection_reason", "signature rejected: " + signature_error},
                  {"modules",
                   {{{"name", "proxy-core"}, {"version", "1.0"}, {"required", true},
                     {"url", "file:///nowhere/a.zip"}, {"artifact_path", nullptr},
                     {"artifact_verified", false}},
                    {{"name", "codex-bundle"}, {"version", "1.0"}, {"required", false},
                     {"url", "  ./codex.zip  "}, {"artifact_path", nullptr},
                     {"artifact_verified", false}}}}})
                .dump());

  // A build without a key rejects every manifest, signed or not.
  const Json signed_manifest =
      signed_value(manifest_value(Json::array({module_value("proxy-core", "file:///x", kSha)})));
  // An empty built-in key gives an ok, unaccepted result with a key-length reason, while the same
  // text with the test key is accepted.
  Result<UpdateCheckResult> unkeyed = parse_manifest(signed_manifest.dump(), kLocalOrigin, "");
  ASSERT_TRUE(unkeyed.ok()) << unkeyed.error();
  EXPECT_FALSE(unkeyed->accepted);
  EXPECT_EQ(unkeyed->rejection_reason, "signature rejected: invalid signing public key length");
  Result<UpdateCheckResult> keyed = parse_manifest(signed_manifest.dump(), kLocalOrigin, kTestUpdatePublicKey);
  ASSERT_TRUE(keyed.ok()) << keyed.error();
  EXPECT_TRUE(keyed->accepted && keyed->signature_valid);
  // Both optionals must be empty on acceptance.
  EXPECT_FALSE(keyed->signature_error || keyed->rejection_reason);
}

TEST(ManifestValidation, LocalArtifactsAreHashedAndCompared) {
  const std::filesystem::path folder = sandbox().root() / "release";
  write_file(folder / "proxy-core.zip", "proxy core bytes");
  write_file(folder / "switch.zip", "switch bytes");
  // Upper-casing the real digest shows the comparison ignores hex case, since proxy-core still
  // verifies below.
  std::string proxy_digest = sha256_hex("proxy core bytes");
  for (char& c : proxy_digest) c = static_cast<char>(std::toupper(c));
  // An absolute file URL inside the folder is found, but with the placeholder digest it is not
  // verified.
  const std::string absolute_switch = "file://" + (folder / "switch.zip").string();
  // Four modules: relative and matching, absolute and mismatched, relative and missing but not
  // required, and a URL under the update base, which has no local file.
  const Json manifest = signed_value(manifest_value(Json::array({
      module_value("proxy-core", "./proxy-core.zip", proxy_digest),
      module_value("switch-core", absolute_switch, kSha),
      module_value("codex-bundle", "./missing.zip", kSha, false),
      module_value("vimera-shell", std::string(update_base_url()) + "shell.zip", kSha),
  })));
  // dump(2) writes indented JSON, so the signature must hold across formatting.
  write_file(folder / "latest.json", manifest.dump(2));

  Result<UpdateCheckResult> result = check_local_manifest(folder / "latest.json", kTestUpdatePublicKey);
  ASSERT_TRUE(result.ok()) << result.error();
  // Acceptance follows the signature alone; a mismatched and a missing artifact show up only in
  // the module entries.
  EXPECT_TRUE(result->accepted) << result->signature_error.value_or("");
  ASSERT_EQ(result->modules.size(), 4u);
  EXPECT_EQ(result->modules[0].artifact_path, (folder / "proxy-core.zip").string());
  EXPECT_TRUE(result->modules[0].artifact_verified);
  EXPECT_EQ(result->modules[1].artifact_path, (folder / "switch.zip").string());
  EXPECT_FALSE(result->modules[1].artifact_verified);
  EXPECT_FALSE(result->modules[2].artifact_path.has_value());
  EXPECT_FALSE(result->modules[3].artifact_path.has_value());
}

TEST(ManifestValidation, OnlyRegularFilesAreRead) {
  // A pipe would block the read forever; it gives a read error instead.
  const std::filesystem::path pipe = sandbox().root() / "artifact.fifo";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const UpdateManifest manifest = manifest_with({module("proxy-core", "file://" + pipe.string())});
  EXPECT_EQ(local_error(manifest), "Invalid argument (os error 22)");
}

TEST(ManifestValidation, RelativeUrlsOfAFetchedManifest) {
  // A relative URL under a fetched origin inside the update base resolves to a URL, so no local
  // artifact path is set.
  const ManifestOrigin under_base = ManifestOrigin::url_folder(update_base_url() + "updates/tovimera");
  Result<UpdateCheckResult> result =
      validate_manifest(manifest_with({module("proxy-core", "./a.zip")}), under_base,
                        kTestUpdatePublicKey);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->modules[0].artifact_path.has_value());

  // Outside the base, "./a.zip" is first joined to the origin folder, and the refusal names the
  // joined URL ".../other/a.zip".
  EXPECT_EQ(local_error(manifest_with({module("proxy-core", "./a.zip")}),
                        ManifestOrigin::url_folder("http://127.0.0.1:9999/other")),
            update_base_refusal("http://127.0.0.1:9999/other/a.zip"));
}

TEST(ManifestValidation, LocalManifestFileErrors) {
  const std::filesystem::path folder = sandbox().root();
  // Read and parse failures are plain errors, not rejected results: a missing file gives the
  // ENOENT text, a Latin-1 byte fails UTF-8 decoding, and a byte order mark is not skipped, so
  // parsing fails at column 1.
  EXPECT_EQ(check_local_manifest(folder / "missing.json", kTestUpdatePublicKey).error(),
            "No such file or directory (os error 2)");
  write_file(folder / "latin1.json", "{\"version\":\"caf\xe9\"}");
  EXPECT_EQ(check_local_manifest(folder / "latin1.json", kTestUpdatePublicKey).error(),
            "stream did not contain valid UTF-8");
  write_file(folder / "bom.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(check_local_manifest(folder / "bom.json", kTestUpdatePublicKey).error(),
            "expected value at line 1 column 1");
}

TEST(ManifestValidation, OddLocalManifestFilesAreErrorsNeverWaitsOrEndlessReads) {
  const std::filesystem::path folder = sandbox().root();
  // Each odd file is checked in a child process with a 20-second limit, so a hang fails the test
  // instead of stalling it.
  ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
  // /dev/zero behind a symlink never ends; it gets the same EINVAL as the pipe.
  std::filesystem::create_symlink("/dev/zero", folder / "zero.json");
  // Local manifests have the cap of remote ones.
  write_file(folder / "large.json", std::string(16 * 1024 * 1024 + 1, ' '));
  const std::pair<const char*, const char*> cases[] = {
      {"pipe.json", "Invalid argument (os error 22)"},
      {"zero.json", "Invalid argument (os error 22)"},
      {"large.json", "File too large (os error 27)"},
  };
  for (const auto& [name, error] : cases) {
    const std::optional<std::string> outcome = testing::run_in_child(
        [&, name = name] {
          // Both the check and the apply path run and are joined with "|", so each must refuse the
          // file with the same message.
          return check_local_manifest(folder / name, kTestUpdatePublicKey).error() + "|" +
                 apply_local_manifest(folder / name).error();
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(outcome.has_value()) << name << " did not finish";
    EXPECT_EQ(*outcome, std::string(error) + "|" + error) << name;
  }
}

TEST(ManifestValidation, BareFileNameResolvesAgainstTheWorkingFolder) {
  // The base is the path up to its last slash: empty for a bare name, "/" when the slash is the
  // first character, and "." for "/" or an empty path.
  EXPECT_EQ(local_manifest_base("latest.json"), "");
  EXPECT_EQ(local_manifest_base("/latest.json"), "/");
  EXPECT_EQ(local_manifest_base("/"), ".");
  EXPECT_EQ(local_manifest_base(""), ".");

  write_file(sandbox().root() / "a.zip", "artifact");
  write_file(sandbox().root() / "latest.json",
             signed_value(manifest_value(Json::array(
                              {module_value("proxy-core", "./a.zip", sha256_hex("artifact"))})))
                 .dump());
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working folder is changed only around the call and restored before any assertion, so a
  // failing assertion cannot leave it changed.
  std::filesystem::current_path(sandbox().root());
  Result<UpdateCheckResult> result = check_local_manifest("latest.json", kTestUpdatePublicKey);
  std::filesystem::current_path(previous);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->accepted);
  // With an empty base the artifact path is the bare relative "a.zip", not an absolute path.
  EXPECT_EQ(result->modules[0].artifact_path, "a.zip");
  EXPECT_TRUE(result->modules[0].artifact_verified);
}

TEST(ManifestValidation, ManifestSignedOutsideTheProgramIsAccepted) {
  const std::filesystem::path folder = sandbox().root();
  write_file(folder / "a.zip", "artifact");
  Json manifest = manifest_value(Json::array(
      {module_value("proxy-core", "./a.zip", sha256_hex("artifact")),
       module_value("openclaw-bundle", update_base_url() + "\xe6\x89\x98.zip", kSha, false)}));
  // Non-ASCII bytes, quotes, a tab and DEL in a signed string check that the script's escaping
  // matches the canonical writer.
  manifest["released_at"] = "2026-12-01 \xe5\x8f\x91\xe5\xb8\x83 \"quoted\"\t\x7f";
  manifest["rollout_policy"] = "all";
  manifest["notes"] = Json{{"ignored", true}};
  write_file(folder / "unsigned.json", manifest.dump());
  // Runs the fixture signer with python3 and the test seed; paths are single-quoted for the shell,
  // and a nonzero exit fails the test.
  const std::string command = std::string("python3 ") + TOVIMERA_TEST_FIXTURES +
                              "/updates/sign_manifest.py " + std::string(testing::kTestUpdateSeedHex) +
                              " '" + (folder / "unsigned.json").string() + "' '" +
                              (folder / "latest.json").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  Result<UpdateCheckResult> result = check_local_manifest(folder / "latest.json", kTestUpdatePublicKey);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->accepted) << result->signature_error.value_or("");
  EXPECT_TRUE(result->modules[0].artifact_verified);

  // Any signed value changed in the file breaks it.
  std::string text = testing::read_file(folder / "latest.json");
  // The replacement has the same 7 characters' length, so the JSON stays valid and only a signed
  // value changes; the result is still ok, with a rejection reason instead of an error.
  text.replace(text.find("\"0.2.0\""), 7, "\"0.2.1\"");
  write_file(folder / "latest.json", text);
  result = check_local_manifest(folder / "latest.json", kTestUpdatePublicKey);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->rejection_reason,
            "signature rejected: signature verify failed: signature error: Verification "
            "equation was not satisfied");
}

}  // namespace
}  // namespace tovimera
