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

// Whether the folder may be cleared: the install-folder guard's refusal, or
// "<entry> is a link to <target>, which holds the app's files: they were
// left in place" (kRefused) when one of its entries is a link to a folder
// holding the app's receipt, as the files behind it would outlive the
// uninstall. A missing folder may be.
[[nodiscard]] Status check_bundle_cache_removal(const std::filesystem::path& install_dir,
                                                std::string_view app_id);

// Clears the folder as described above, once check_bundle_cache_removal
// allows it (else its error, nothing removed); a missing folder is no error.
// Errors: that refusal, or the text of the first entry that could not be
// removed.
[[nodiscard]] Status remove_bundle_cache(const std::filesystem::path& install_dir,
                                         std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
