// The preparation with a pause between the digest check and the copy, for
// tests that change the source inside that gap.
#ifndef TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_
#define TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_

#include <filesystem>
#include <functional>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// prepare_bundle_from_path, running `before_copy` once the source has passed
// its digest check and the versioned folder exists.
[[nodiscard]] Result<ManagedAppBundleStatus> prepare_bundle_with_pause(
    const ManagedBundleSpec& spec, const std::filesystem::path& source,
    const std::function<void()>& before_copy);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_PREPARE_INTERNAL_H_
