// The canonical JSON text an update manifest's signature covers: no white
// space, object members sorted by the unsigned bytes of their keys at every
// level, minimal string escapes, non-ASCII written raw. Two manifests that
// read into the same records therefore sign the same bytes.
#ifndef TOVIMERA_UPDATES_CANONICAL_JSON_H_
#define TOVIMERA_UPDATES_CANONICAL_JSON_H_

#include <string>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

[[nodiscard]] Result<std::string> canonical_json(const Json& value);

// The canonical text of the object without its `signature` member; fails
// with "manifest root must be object" for anything but an object.
[[nodiscard]] Result<std::string> signing_payload(const Json& manifest);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_CANONICAL_JSON_H_
