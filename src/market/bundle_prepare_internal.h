// The preparation into a folder of the caller's choice, for the update that
// stages a new version beside the old one, and the preparation with a pause
// between the digest check and the copy, for tests that change the source
// inside that gap.
#ifndef TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_
#define TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_

#include <filesystem>
#include <functional>
#include <optional>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "platform/install_folder_guard.h"

namespace tovimera {

// prepare_bundle_from_path with the file and its receipt written into
// `staged_folder`, when given, in place of the versioned folder; the status
// and the receipt name the prepared file path all the same, where the staged
// folder is about to be moved. `before_copy` (may be empty) runs as below.
[[nodiscard]] Result<ManagedAppBundleStatus> prepare_bundle_into(
    const ManagedBundleSpec& spec, const std::filesystem::path& source,
    const std::optional<InstallFolder>& staged_folder,
    const std::function<void()>& before_copy);

// prepare_bundle_from_path, running `before_copy` once the source has passed
// its digest check and the versioned folder exists.
[[nodiscard]] Result<ManagedAppBundleStatus> prepare_bundle_with_pause(
    const ManagedBundleSpec& spec, const std::filesystem::path& source,
    const std::function<void()>& before_copy);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_
