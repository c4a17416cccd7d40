// How an update replaces an app's prepared bundle without ever destroying
// the working copy first: the new bundle is prepared into a staged sibling of
// the versioned folder, the old folder is moved aside, the staged one moved
// in, and only then is the old one removed. A failed update leaves the old
// folder as it was.
#ifndef TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_H_
#define TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_H_

#include <filesystem>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// Whether the versioned folder (`install_dir`/`version`) may be replaced:
// the install folder must pass the install-folder guard (its refusal), the
// prepared file path must be sound (its own error), and the folder must
// be one the guard allows (no link), else "failed to remove <display
// name> prepared bundle cache <folder>: <refusal>". Checked before anything
// is fetched.
[[nodiscard]] Status check_replaceable_bundle_folder(const ManagedBundleSpec& spec);

// prepare_bundle_from_path of `source` into a staged folder, then the swap
// under the app's file lock. When the old folder cannot be moved aside:
// "failed to remove <display name> prepared bundle cache <folder>: <I/O
// error>", and the old folder stays; when the staged one cannot be moved in,
// its I/O error, and the old folder is moved back. The staged folder never
// outlives a failure.
[[nodiscard]] Result<ManagedAppBundleStatus> replace_prepared_bundle(
    const ManagedBundleSpec& spec, const std::filesystem::path& source);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_H_
