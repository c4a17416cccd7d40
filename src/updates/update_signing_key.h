// The publisher's Ed25519 public key that signs update manifests, as 44
// characters of standard Base64. It is defined outside the core library: the
// shipped program links the key configured at build time (empty by default,
// which rejects every manifest), the tests link a key of their own. Nothing
// at run time can replace it.
#ifndef TOVIMERA_UPDATES_UPDATE_SIGNING_KEY_H_
#define TOVIMERA_UPDATES_UPDATE_SIGNING_KEY_H_

#include <string_view>

namespace tovimera {

std::string_view update_signing_key();

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_SIGNING_KEY_H_
