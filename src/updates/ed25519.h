// Ed25519 signature verification (SHA-512, cofactorless equation). Our own
// checks come first so that the two documented causes get their own texts;
// libsodium then does the verification itself.
#ifndef TOVIMERA_UPDATES_ED25519_H_
#define TOVIMERA_UPDATES_ED25519_H_

#include <string_view>

#include "common/result.h"

namespace tovimera {

inline constexpr size_t kEd25519PublicKeyBytes = 32;
inline constexpr size_t kEd25519SignatureBytes = 64;

// Fails with "signature error: Cannot decompress Edwards point" when the 32
// bytes are not the compressed encoding of a curve point.
[[nodiscard]] Status check_ed25519_public_key(std::string_view public_key);

// Verifies a 64-byte signature over `message` with a 32-byte public key.
// Fails with "signature error: Cannot use scalar with high-bit set" when S
// is not below the group order, else with "signature error: Verification
// equation was not satisfied".
[[nodiscard]] Status verify_ed25519(std::string_view public_key, std::string_view message,
                                    std::string_view signature);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_ED25519_H_
