/*
 * Tests manifest signature checking: a record signed with the test key verifies, any change to a
 * signed value fails the verification equation, and malformed signature text, scalars that are too
 * large, bad built-in keys and a foreign key are each refused with a fixed message. Signing always
 * goes from the record's to_json_value through signing_payload, so the signer and the verifier
 * meet only at that canonical text. The last test shows that whitespace, key order, unknown
 * members, JSON escapes and the positional array form all read to one record and so share one
 * signature.
 */
#include "updates/manifest_signature.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "support/error_of.h"
#include "support/update_signing.h"
#include "updates/base64.h"
#include "updates/canonical_json.h"

namespace tovimera {
namespace {

using testing::kTestUpdatePublicKey;

// The message for a well-formed signature that does not match the payload and key.
constexpr std::string_view kEquationFailed =
    "signature verify failed: signature error: Verification equation was not satisfied";

UpdateManifest sample_manifest() {
  UpdateManifest manifest;
  manifest.version = "0.2.0";
  // Non-ASCII bytes and a tab in a signed string must come out of canonical escaping identically
  // when signing and when verifying.
  manifest.released_at = "2026-12-01T08:00:00Z \xe5\x8f\x91\xe5\xb8\x83\t";
  manifest.min_shell_version = "0.1.30";
  // Two modules, so adding, removing and reordering modules can each be tried; one has a relative
  // URL and one a file URL.
  manifest.modules = {
      {"proxy-core", "1.4.0", std::string(64, 'a'), "./proxy-core.zip", true},
      {"codex-bundle", "2.0.1", std::string(64, 'B'), "file:///opt/codex.zip", false},
  };
  return manifest;
}

// Takes the record by value, signs the canonical payload of its JSON form (which leaves out any
// signature) and stores the returned base64 text as the signature.
UpdateManifest signed_manifest(UpdateManifest manifest) {
  manifest.signature =
      testing::sign_with_test_key(signing_payload(manifest.to_json_value()).value());
  return manifest;
}

TEST(ManifestSignature, ValidSignatureVerifies) {
  const Status verified = verify_manifest_signature(signed_manifest(sample_manifest()),
                                                    kTestUpdatePublicKey);
  EXPECT_TRUE(verified.ok()) << verified.error();
}

TEST(ManifestSignature, ChangingAnySignedValueBreaksTheSignature) {
  const UpdateManifest original = signed_manifest(sample_manifest());
  // Each change touches one signed value; setting rollout_policy to "all" also breaks the
  // signature, so an unset policy and "all" sign differently, and swapping modules breaks it
  // because module order is signed.
  const std::pair<const char*, std::function<void(UpdateManifest&)>> changes[] = {
      {"version", [](UpdateManifest& m) { m.version = "0.2.1"; }},
      {"released_at", [](UpdateManifest& m) { m.released_at += " "; }},
      {"min_shell_version", [](UpdateManifest& m) { m.min_shell_version.reset(); }},
      {"rollout_policy", [](UpdateManifest& m) { m.rollout_policy = "all"; }},
      {"module name", [](UpdateManifest& m) { m.modules[0].name = "switch-core"; }},
      {"module version", [](UpdateManifest& m) { m.modules[0].version = "1.4.1"; }},
      {"module sha256", [](UpdateManifest& m) { m.modules[1].sha256[0] = 'C'; }},
      {"module url", [](UpdateManifest& m) { m.modules[1].url += "x"; }},
      {"module required", [](UpdateManifest& m) { m.modules[1].required = true; }},
      {"module added", [](UpdateManifest& m) { m.modules.push_back(m.modules[0]); }},
      {"module removed", [](UpdateManifest& m) { m.modules.pop_back(); }},
      {"modules reordered", [](UpdateManifest& m) { std::swap(m.modules[0], m.modules[1]); }},
  };
  for (const auto& [what, change] : changes) {
    // Copies the signed original so each change starts from a valid signature and is tested alone.
    UpdateManifest changed = original;
    change(changed);
    const Status verified = verify_manifest_signature(changed, kTestUpdatePublicKey);
    ASSERT_FALSE(verified.ok()) << what;
    EXPECT_EQ(verified.error(), kEquationFailed) << what;
  }
}

TEST(ManifestSignature, SignatureTextErrors) {
  const UpdateManifest good = signed_manifest(sample_manifest());
  // Maps + to - and / to _, turning the signature into URL-safe base64, which the strict decoder
  // must refuse.
  const std::string url_safe = [&] {
    std::string text = good.signature;
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
  }();
  const size_t first_url_safe = url_safe.find_first_of("-_");
  ASSERT_NE(first_url_safe, std::string::npos) << "the sample signature needs a + or /";
  // A 64-byte signature is 88 base64 characters (22 groups of 4), so the trailing space sits at
  // offset 88; cutting to 86 characters leaves 2 mod 4, a padding error; 63, 65 and 0 bytes decode
  // but fail the length check.
  const std::pair<std::string, std::string> cases[] = {
      {" " + good.signature, "signature base64 decode failed: Invalid symbol 32, offset 0."},
      {good.signature + " ", "signature base64 decode failed: Invalid symbol 32, offset 88."},
      {url_safe, "signature base64 decode failed: Invalid symbol " +
                     std::to_string(int(url_safe[first_url_safe])) + ", offset " +
                     std::to_string(first_url_safe) + "."},
      {good.signature.substr(0, 86), "signature base64 decode failed: Invalid padding"},
      {testing::base64_encode(std::string(63, 'x')), "signature length must be 64 bytes"},
      {testing::base64_encode(std::string(65, 'x')), "signature length must be 64 bytes"},
      {"", "signature length must be 64 bytes"},
  };
  for (const auto& [signature, error] : cases) {
    UpdateManifest manifest = good;
    manifest.signature = signature;
    const Status verified = verify_manifest_signature(manifest, kTestUpdatePublicKey);
    ASSERT_FALSE(verified.ok()) << signature;
    EXPECT_EQ(verified.error(), error) << signature;
  }
}

TEST(ManifestSignature, ScalarNotBelowTheGroupOrderIsRefusedBeforeTheEquation) {
  UpdateManifest manifest = signed_manifest(sample_manifest());
  // The scalar S is bytes 32 to 63 of the raw signature; the loop adds the table to it byte by
  // byte, least significant first, carrying into the next byte.
  std::string signature = decode_base64_strict(manifest.signature).value();
  // S + L satisfies the verification equation just as S does; only the
  // canonical-scalar rule refuses it.
  static constexpr std::array<unsigned, 32> kGroupOrder = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
      0xa2, 0xde, 0xf9, 0xde, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  unsigned carry = 0;
  for (size_t i = 0; i < 32; ++i) {
    const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kGroupOrder[i] + carry;
    signature[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  // A carry out of the top byte would mean the sum no longer fits in 32 bytes and the case would
  // not test the scalar rule.
  ASSERT_EQ(carry, 0u);
  manifest.signature = testing::base64_encode(signature);
  EXPECT_EQ(testing::error_of(verify_manifest_signature(manifest, kTestUpdatePublicKey)),
            "signature verify failed: signature error: Cannot use scalar with high-bit set");

  // Setting the top byte to 0xFF sets the scalar's highest bits, which gives the same refusal.
  signature[63] = static_cast<char>(0xFF);
  manifest.signature = testing::base64_encode(signature);
  EXPECT_EQ(testing::error_of(verify_manifest_signature(manifest, kTestUpdatePublicKey)),
            "signature verify failed: signature error: Cannot use scalar with high-bit set");
}

TEST(ManifestSignature, BadBuiltInKeysRejectEveryManifest) {
  const UpdateManifest manifest = signed_manifest(sample_manifest());
  std::string not_a_point(32, '\0');
  not_a_point[0] = 2;  // y = 2 gives no x on the curve
  // The empty and 31-byte keys fail on length; the 43-character key lacks its final '=' and fails
  // on padding; the 44-character one has a URL-safe '-' at offset 13; 32 bytes that are no curve
  // point fail when decompressed.
  const std::pair<std::string, std::string> cases[] = {
      {"", "invalid signing public key length"},
      {testing::base64_encode(std::string(31, 'k')), "invalid signing public key length"},
      {"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo", "invalid signing public key: Invalid padding"},
      {"11qYAYKxCrfVS-7TyWQHOg7hcvPapiMlrwIaaPcHURo=",
       "invalid signing public key: Invalid symbol 45, offset 13."},
      {testing::base64_encode(not_a_point),
       "invalid public key: signature error: Cannot decompress Edwards point"},
  };
  for (const auto& [key, error] : cases) {
    const Status verified = verify_manifest_signature(manifest, key);
    ASSERT_FALSE(verified.ok()) << key;
    EXPECT_EQ(verified.error(), error) << key;
  }
  // Another publisher's valid key (the public half of seed 01..01).
  EXPECT_EQ(testing::error_of(verify_manifest_signature(manifest, "iojj3XQJ8ZX9UtstPLpdcspnCb8dlBIb83SIAbQPb1w=")),
            kEquationFailed);
}

TEST(ManifestSignature, DocumentsThatReadAlikeShareTheSignature) {
  const std::string sha(64, 'c');
  // The record is read from this text and signed through its JSON value, not the text, so any text
  // that reads into the same record must verify.
  const std::string plain =
      "{\"version\":\"1\",\"released_at\":\"A\",\"modules\":[{\"name\":\"proxy-core\","
      "\"version\":\"2\",\"sha256\":\"" + sha + "\",\"url\":\"./a\",\"required\":false}],"
      "\"signature\":\"\"}";
  const UpdateManifest record = read_update_manifest(plain).value();
  const std::string signature =
      testing::sign_with_test_key(signing_payload(record.to_json_value()).value());
  const std::string variants[] = {
      "{ \"signature\" : \"" + signature + "\",\n \"modules\" : [ {\"url\":\"./a\", \"extra\": [1],"
      " \"required\":false, \"sha256\":\"" + sha + "\", \"version\":\"2\", \"name\":\"proxy-core\"} ],"
      " \"released_at\":\"\\u0041\", \"rollout_policy\": null, \"notes\":\"x\", \"version\":\"1\" }",
      "[\"1\",\"A\",[[\"proxy-core\",\"2\",\"" + sha + "\",\"./a\",false]],null,null,\"" + signature +
          "\"]",
  };
  for (const std::string& text : variants) {
    Result<UpdateManifest> manifest = read_update_manifest(text);
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    const Status verified = verify_manifest_signature(*manifest, kTestUpdatePublicKey);
    EXPECT_TRUE(verified.ok()) << text << "\n" << verified.error();
  }
}

}  // namespace
}  // namespace tovimera
