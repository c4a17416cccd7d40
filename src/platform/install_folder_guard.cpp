#include "platform/install_folder_guard.h"

#include <system_error>

#include "common/io_error.h"
#include "common/paths.h"
#include "common/single_path_component.h"
#include "platform/guarded_removal.h"

namespace tovimera {

namespace fs = std::filesystem;

namespace {

Status check_not_a_link(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(folder, error))) return ok_status();
  const fs::path target = fs::read_symlink(folder, error);
  return Error{ErrorCode::kRefused, "refusing to write into " + path_text(folder) +
                                        ": it is a link to " + path_text(target)};
}

}  // namespace

Result<InstallFolder> InstallFolder::checked(fs::path folder) {
  if (Status allowed = check_tree_removal(folder); !allowed) return std::move(allowed).take_error();
  return InstallFolder(std::move(folder));
}

Result<InstallFolder> InstallFolder::folder(std::string_view what, std::string_view name) const {
  Result<fs::path> joined = join_single_path_component(path_, what, name);
  if (!joined) return std::move(joined).take_error();
  Result<InstallFolder> inner = checked(std::move(*joined));
  if (!inner) return inner;
  if (Status own = check_not_a_link(inner->path_); !own) return std::move(own).take_error();
  return inner;
}

Result<InstallFile> InstallFolder::file(std::string_view what, std::string_view name) const {
  Result<fs::path> joined = join_single_path_component(path_, what, name);
  if (!joined) return std::move(joined).take_error();
  return InstallFile(std::move(*joined));
}

Result<fs::path> own_folder_below(const fs::path& parent, std::string_view what,
                                  std::string_view name) {
  Result<fs::path> folder = join_single_path_component(parent, what, name);
  if (!folder) return folder;
  if (Status own = check_not_a_link(*folder); !own) return std::move(own).take_error();
  return folder;
}

Status InstallFolder::create() const {
  std::error_code error;
  fs::create_directories(path_, error);
  if (error) {
    return Error{ErrorCode::kIo, "failed to create " + path_text(path_) + ": " + io_error_text(error)};
  }
  return ok_status();
}

}  // namespace tovimera
