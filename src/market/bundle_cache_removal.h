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

// The guarded removal's verdict on the folder (never "/", the home folder,
// the data folders or what holds them, nor a relative or empty path),
// whichever of the two ways it will be cleared.
[[nodiscard]] Status check_bundle_cache_removal(const std::filesystem::path& install_dir);

// Clears the folder as described above; a missing folder is no error.
// Errors: the refusal, or the text of the first entry that could not be
// removed.
[[nodiscard]] Status remove_bundle_cache(const std::filesystem::path& install_dir,
                                         std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
