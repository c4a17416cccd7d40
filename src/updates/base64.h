// Strict standard Base64 (RFC 4648 alphabet, padding required and exact, no
// white space, unused low bits of the last symbol zero), as the update
// signatures and the signing key are written. The messages are the ones the
// update check shows after its own prefixes.
#ifndef TOVIMERA_UPDATES_BASE64_H_
#define TOVIMERA_UPDATES_BASE64_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The decoded bytes, or "Invalid symbol B, offset N.", "Invalid input
// length: N", "Invalid last symbol B, offset N." or "Invalid padding".
[[nodiscard]] Result<std::string> decode_base64_strict(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_BASE64_H_
