// Removing an app's bundle cache (its ManagedBundleSpec's install folder) at
// uninstall. The default folder lies inside the system's data folder and goes
// whole. A folder the user named elsewhere (TOVIMERA_<APP>_INSTALL_DIR=~/Apps)
// may hold the user's own files: there only what this system wrote goes, the
// downloads folder and the folders that hold the app's receipt, and the
// folder itself only when nothing else is left in it (a file or a link the
// user put there is never removed).
//
// The install folder itself may be a link to a folder of the user's (a big
// folder moved to another disk): the install wrote through it, so what it
// wrote is taken from the folder the link leads to, as from a folder the
// user named, and that folder stays with anything of the user's in it. A
// link at the default folder's place is the system's and goes afterwards; a
// link the user named stays.
#ifndef TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
#define TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// A bundle cache judged fit to be cleared. It is judged before the uninstall
// script runs and cleared after: the script may take a link at the default
// folder's place first, and the folder behind it must still be found.
class BundleCacheRemoval {
 public:
  // Whether the folder may be cleared: the install-folder guard's refusal
  // (which judges a linked folder where it leads, so a link to the home
  // folder is refused), the guard's refusal of an entry to be cleared by
  // receipt (judged where it leads), or "<entry> is a link to <target>,
  // which holds the app's files: they were left in place" (kRefused) when
  // one of its entries is a link to a folder holding the app's receipt, as
  // the files behind it would outlive the uninstall. A missing folder may be.
  [[nodiscard]] static Result<BundleCacheRemoval> checked(std::filesystem::path install_dir,
                                                          std::string_view app_id);

  // Clears the folder as described above; a missing folder is no error. A
  // link at the default place goes only once the app's entries behind it are
  // gone. Errors: the guard's refusal or the text of the first entry that
  // could not be removed.
  [[nodiscard]] Status carry_out() const;

 private:
  BundleCacheRemoval(std::filesystem::path install_dir, std::string_view app_id,
                     std::optional<std::filesystem::path> linked_folder)
      : install_dir_(std::move(install_dir)),
        app_id_(app_id),
        linked_folder_(std::move(linked_folder)) {}

  // Whether the folder's place lies inside the data folder, where it really
  // is: a folder there is the system's own and goes whole.
  bool at_default_place() const;
  // The folder whose entries go by receipt, everything else in it staying:
  // the one a link at the install folder's place leads to, or a folder the
  // user named; nothing when the install folder goes whole.
  std::optional<std::filesystem::path> folder_cleared_by_receipt() const;

  std::filesystem::path install_dir_;
  std::string app_id_;
  // Where the install folder led when judged, when it is a link to a folder.
  std::optional<std::filesystem::path> linked_folder_;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_CACHE_REMOVAL_H_
