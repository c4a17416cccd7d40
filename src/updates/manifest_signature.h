// Verification of an update manifest's Ed25519 signature over its canonical
// JSON (the manifest's value without `signature`). The key is a parameter so
// that the check never depends on which key a binary was linked with.
#ifndef TOVIMERA_UPDATES_MANIFEST_SIGNATURE_H_
#define TOVIMERA_UPDATES_MANIFEST_SIGNATURE_H_

#include <string_view>

#include "common/result.h"
#include "updates/update_manifest.h"

namespace tovimera {

// Nothing when the signature verifies with `public_key_base64`, else the
// reason, for example "signature verify failed: signature error:
// Verification equation was not satisfied".
[[nodiscard]] Status verify_manifest_signature(const UpdateManifest& manifest,
                                               std::string_view public_key_base64);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_MANIFEST_SIGNATURE_H_
