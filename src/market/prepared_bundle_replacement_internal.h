// The replacement with the folder renames in the caller's hands, for tests
// that make one of them fail.
#ifndef TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_INTERNAL_H_
#define TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_INTERNAL_H_

#include <filesystem>
#include <functional>
#include <system_error>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// Renames `from` to `to`; the error code of a failure, else none.
using FolderRename =
    std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// replace_prepared_bundle with every folder rename done by `rename`.
[[nodiscard]] Result<ManagedAppBundleStatus> replace_prepared_bundle_with(
    const ManagedBundleSpec& spec, const std::filesystem::path& source, const FolderRename& rename);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_PREPARED_BUNDLE_REPLACEMENT_INTERNAL_H_
