// The one check before anything is written into an install folder, whatever
// names it (the environment, a default). What an install writes there is
// taken away again by the guarded removal, so a folder that removal refuses
// ("/", the home folder, a folder holding one of the system's own folders,
// a relative or empty path) is never written into: nothing could ever clear
// it afterwards.
#ifndef TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_
#define TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// check_tree_removal's verdict on `install_dir`, its refusal text unchanged
// ("refusing to remove <folder>: <reason>", kRefused).
[[nodiscard]] Status check_install_folder(const std::filesystem::path& install_dir);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_INSTALL_FOLDER_GUARD_H_
