#include "updates/manifest_signature.h"

#include "updates/base64.h"
#include "updates/canonical_json.h"
#include "updates/ed25519.h"

namespace tovimera {

Status verify_manifest_signature(const UpdateManifest& manifest,
                                 std::string_view public_key_base64) {
  // The key is decoded afresh each time: a bad built-in key fails every
  // manifest the same way.
  Result<std::string> key = decode_base64_strict(public_key_base64);
  if (!key.ok()) return Error{"invalid signing public key: " + key.error()};
  if (key->size() != kEd25519PublicKeyBytes) return Error{"invalid signing public key length"};
  if (Status point = check_ed25519_public_key(*key); !point.ok()) {
    return Error{"invalid public key: " + point.error()};
  }

  // The signature text is decoded exactly as read: blank checks trim, this
  // does not.
  Result<std::string> signature = decode_base64_strict(manifest.signature);
  if (!signature.ok()) return Error{"signature base64 decode failed: " + signature.error()};
  if (signature->size() != kEd25519SignatureBytes) {
    return Error{"signature length must be 64 bytes"};
  }

  Result<std::string> message = signing_payload(manifest.to_json_value());
  if (!message.ok()) return std::move(message).take_error();
  if (Status verified = verify_ed25519(*key, *message, *signature); !verified.ok()) {
    return Error{"signature verify failed: " + verified.error()};
  }
  return ok_status();
}

}  // namespace tovimera
