// Turning a package file into a prepared bundle: the file is checked against
// the ManagedBundleSpec's digest, copied into the app's versioned install folder and
// recorded by a receipt beside it. Local packages and finished downloads take
// this same road.
#ifndef TOVIMERA_MARKET_BUNDLE_PREPARE_H_
#define TOVIMERA_MARKET_BUNDLE_PREPARE_H_

#include <filesystem>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// Refuses an install or versioned folder that the install-folder guard
// refuses, before the source is even read. Then verifies `source` (a regular file; anything else is
// refused before it is opened), copies it to the prepared file, replacing an
// older one, and writes the receipt. The copy is hashed again under a temporary
// name and takes the prepared file's place only when it still matches, so a
// source changed after its check never becomes the bundle; only then does it
// get its final mode (0755 for programs this platform runs directly, else
// 0644). The copy and the receipt are written under the app's file lock. The
// status is always prepared, installed and verified.
[[nodiscard]] Result<ManagedAppBundleStatus> prepare_bundle_from_path(
    const ManagedBundleSpec& spec, const std::filesystem::path& source);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_PREPARE_H_
