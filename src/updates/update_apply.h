// The apply command: a signed manifest from a local file or from the update
// base is validated, and only when it is accepted are its module artifacts
// (local, or downloaded under modules/.downloads/<version>/<module>/)
// verified and installed in manifest order. A required module that cannot
// be installed undoes every install of the same apply; the versions are
// recorded in current-version.json last.
#ifndef TOVIMERA_UPDATES_UPDATE_APPLY_H_
#define TOVIMERA_UPDATES_UPDATE_APPLY_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "updates/manifest_origin.h"
#include "updates/update_http.h"
#include "updates/update_manifest.h"
#include "updates/update_results.h"

namespace tovimera {

[[nodiscard]] Result<ApplyUpdateResult> apply_update_manifest(
    std::string_view source, const UpdateHttpSettings& settings = {});

// Installs the modules whose artifacts the local manifest names and that
// verified; nothing is downloaded.
[[nodiscard]] Result<ApplyUpdateResult> apply_local_manifest(const std::filesystem::path& path);

// Downloads a module's artifact from under the update base into
// download_folder/<module>/<file name of its url>. A link at the module's
// download folder (as at .downloads and its version folder) is refused with
// own_folder_below's text before anything is fetched.
[[nodiscard]] Result<std::filesystem::path> download_artifact(
    const UpdateModule& module, const ManifestOrigin& origin,
    const std::filesystem::path& download_folder, const UpdateHttpSettings& settings = {});

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_APPLY_H_
