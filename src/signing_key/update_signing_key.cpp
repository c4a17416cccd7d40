// The update signing key configured at build time (TOVIMERA_UPDATE_PUBLIC_KEY).
#include "updates/update_signing_key.h"

namespace tovimera {

std::string_view update_signing_key() { return TOVIMERA_UPDATE_PUBLIC_KEY; }

}  // namespace tovimera
