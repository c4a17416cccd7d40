#include "market/bundle_cache_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/io_error.h"
#include "common/paths.h"
#include "market/bundle_download_path.h"
#include "market/bundle_receipt.h"
#include "platform/guarded_removal.h"
#include "platform/install_folder_guard.h"
#include "platform/real_location.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

bool is_plain_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

// The folder a link at the install folder's place leads to, every link on
// the way resolved; nothing when the place is no link or leads to no folder.
std::optional<fs::path> linked_folder(const fs::path& install_dir) {
  std::optional<fs::path> target = link_destination(install_dir);
  if (!target || !is_plain_folder(*target)) return std::nullopt;
  return target;
}

// The entries this system writes into a folder the user chose: the
// downloads folder and the folders that hold the app's receipt.
EntryChoice written_by_system(std::string_view app_id) {
  return [receipt = bundle_receipt_file_name(app_id)](int folder_fd, const std::string& name) {
    if (name == kBundleDownloadsFolder) return true;
    struct stat status {};
    if (::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(status.st_mode)) {
      return false;
    }
    const std::string receipt_path = name + "/" + receipt;
    return ::fstatat(folder_fd, receipt_path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
  };
}

// A link at one of the install folder's entries that leads to a folder
// holding the app's receipt: the app's files lie behind it, where no removal
// that leaves links unfollowed reaches them. Saying the app is gone would
// not be true, so the uninstall stops and names the link.
Status check_no_linked_app_folder(const fs::path& install_dir, std::string_view app_id) {
  std::error_code error;
  for (fs::directory_iterator it(install_dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_symlink(entry_error)) continue;
    if (!fs::is_regular_file(it->path() / bundle_receipt_file_name(app_id), entry_error)) continue;
    return Error{ErrorCode::kRefused,
                 path_text(it->path()) + " is a link to " +
                     path_text(fs::read_symlink(it->path(), entry_error)) +
                     ", which holds the app's files: they were left in place"};
  }
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  return ok_status();
}

Status without_kept_links(Result<KeptLinks> removed) {
  if (!removed) return std::move(removed).take_error();
  return ok_status();
}

// A folder the user named goes too once nothing is left in it; a link at
// its place is the user's and stays.
Status remove_if_empty(const fs::path& folder) {
  if (::rmdir(without_trailing_separators(folder).c_str()) == 0) return ok_status();
  if (errno == ENOTEMPTY || errno == EEXIST || errno == ENOENT || errno == ENOTDIR) return ok_status();
  return Error{ErrorCode::kIo, os_error_text(errno)};
}

}  // namespace

Result<BundleCacheRemoval> BundleCacheRemoval::checked(fs::path install_dir,
                                                       std::string_view app_id) {
  if (Result<InstallFolder> allowed = InstallFolder::checked(install_dir); !allowed) {
    return std::move(allowed).take_error();
  }
  std::error_code error;
  if (fs::is_directory(install_dir, error)) {
    if (Status linked = check_no_linked_app_folder(install_dir, app_id); !linked) {
      return std::move(linked).take_error();
    }
  }
  std::optional<fs::path> behind_link = linked_folder(install_dir);
  BundleCacheRemoval removal(std::move(install_dir), app_id, std::move(behind_link));
  // What is cleared by receipt is judged now, where it leads, so that a
  // refusal comes before the script has stopped or removed anything.
  if (std::optional<fs::path> folder = removal.folder_cleared_by_receipt()) {
    if (Status allowed = check_entries_removal(*folder, written_by_system(app_id)); !allowed) {
      return std::move(allowed).take_error();
    }
  }
  return removal;
}

bool BundleCacheRemoval::at_default_place() const { return lies_inside(install_dir_, data_dir()); }

std::optional<fs::path> BundleCacheRemoval::folder_cleared_by_receipt() const {
  if (linked_folder_) return linked_folder_;
  if (at_default_place()) return std::nullopt;
  return install_dir_;
}

Status BundleCacheRemoval::carry_out() const {
  std::error_code error;
  if (!linked_folder_ && !fs::is_directory(install_dir_, error)) return ok_status();
  const std::optional<fs::path> by_receipt = folder_cleared_by_receipt();
  if (!by_receipt) return without_kept_links(remove_tree_guarded(install_dir_));
  // A version folder is known as the app's by its receipt, so the receipt
  // goes last: a folder that could not be removed whole is found again by
  // the next uninstall.
  const std::string receipt = bundle_receipt_file_name(app_id_);
  if (Status removed = without_kept_links(
          remove_entries_guarded(*by_receipt, written_by_system(app_id_), receipt));
      !removed) {
    return removed;
  }
  if (!linked_folder_) return remove_if_empty(install_dir_);
  // The folder the link leads to is the user's and stays. The link at the
  // default place is the system's; one the user named is theirs.
  return at_default_place() ? without_kept_links(remove_tree_guarded(install_dir_)) : ok_status();
}

}  // namespace tovimera
