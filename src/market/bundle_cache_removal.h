// Removing an app's bundle cache (its ManagedBundleSpec's install folder) at uninstall.
// The default folder lies inside the system's data folder and goes whole.
// A folder the user named elsewhere (TOVIMERA_<APP>_INSTALL_DIR=~/Apps) may
// hold the user's own files: there only what this system wrote goes, the
// downloads folder and the folders that hold the app's receipt, and the
// folder itself only when nothing else is left in it (a file or a link the
// user put there is never removed).
#ifndef TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
#define TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Clears the folder as described above; a missing folder is no error.
// Errors: the install-folder guard's refusal (check_install_folder), or the text of the first entry that could not be
// removed.
[[nodiscard]] Status remove_bundle_cache(const std::filesystem::path& install_dir,
                                         std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
