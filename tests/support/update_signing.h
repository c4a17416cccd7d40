// The key pair the tests sign update manifests with (RFC 8032's first test
// key). Every test binary is built with its public half as the built-in
// update signing key, so manifests signed here verify in the update commands.
#ifndef TOVIMERA_TESTS_SUPPORT_UPDATE_SIGNING_H_
#define TOVIMERA_TESTS_SUPPORT_UPDATE_SIGNING_H_

#include <string>
#include <string_view>

#include "common/json_record.h"

namespace tovimera::testing {

inline constexpr std::string_view kTestUpdateSeedHex =
    "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
inline constexpr std::string_view kTestUpdatePublicKey =
    "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// Standard padded Base64.
std::string base64_encode(std::string_view bytes);

// The Base64 Ed25519 signature of `message` with the test key.
std::string sign_with_test_key(std::string_view message);

// `manifest` (a manifest document as a value) with its `signature` member
// set to the test key's signature over its signed message.
Json sign_manifest_value(Json manifest);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_UPDATE_SIGNING_H_
