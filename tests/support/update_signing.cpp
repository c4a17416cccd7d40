/*
 * Signs messages and update manifests with an Ed25519 key pair that libsodium derives from a fixed
 * hex seed, and Base64-encodes the results. sign_manifest_value reads the manifest through the
 * program's own manifest reader, signs the canonical payload of the record it gets, and writes
 * that signature into the caller's value.
 */
#include "support/update_signing.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "updates/canonical_json.h"
#include "updates/update_manifest.h"

namespace tovimera::testing {
namespace {

std::string test_seed() {
  std::string seed(crypto_sign_SEEDBYTES, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char*>(seed.data()), seed.size(),
                 kTestUpdateSeedHex.data(), kTestUpdateSeedHex.size(), nullptr, nullptr, nullptr);
  return seed;
}

}  // namespace

// The encoded length counts a terminating NUL, so building the string from data() stops before it;
// 3 input bytes give 4 characters plus the NUL.
std::string base64_encode(std::string_view bytes) {
  const size_t length = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::vector<char> text(length);
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  return std::string(text.data());
}

std::string sign_with_test_key(std::string_view message) {
  // libsodium must be initialised before any signing call; failure aborts the test process.
  if (sodium_init() < 0) std::abort();
  const std::string seed = test_seed();
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  // The pair is derived from the seed on every call; Ed25519 signing is deterministic, so one
  // message always gets the same signature.
  crypto_sign_seed_keypair(public_key, secret_key,
                           reinterpret_cast<const unsigned char*>(seed.data()));
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key);
  return base64_encode(signature);
}

Json sign_manifest_value(Json manifest) {
  // The signed message is built from the manifest as the program reads it:
  // absent optional members count as null, unknown members do not count.
  Json placeholder = manifest;
  // An empty signature lets the manifest be read before it has a real one.
  placeholder["signature"] = "";
  const UpdateManifest record = read_update_manifest(placeholder.dump()).value();
  // Only the signature member of the caller's value changes; the signed payload comes from the
  // parsed record, not from the raw input.
  manifest["signature"] = sign_with_test_key(signing_payload(record.to_json_value()).value());
  return manifest;
}

}  // namespace tovimera::testing
