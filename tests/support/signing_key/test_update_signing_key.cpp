// The built-in update signing key of the test binaries: the tests' own.
#include "support/update_signing.h"
#include "updates/update_signing_key.h"

namespace tovimera {

std::string_view update_signing_key() { return testing::kTestUpdatePublicKey; }

}  // namespace tovimera
