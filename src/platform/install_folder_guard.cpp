#include "platform/install_folder_guard.h"

#include "platform/guarded_removal.h"

namespace tovimera {

Status check_install_folder(const std::filesystem::path& install_dir) {
  return check_tree_removal(install_dir);
}

}  // namespace tovimera
