#include "market/bundle_cache_removal.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "common/io_error.h"
#include "common/paths.h"
#include "market/bundle_download_path.h"
#include "market/bundle_receipt.h"
#include "platform/guarded_removal.h"
#include "platform/install_folder_guard.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// Strictly below the data folder, compared as written with ".." resolved.
bool inside_data_dir(const fs::path& install_dir) {
  const fs::path data = data_dir().lexically_normal();
  const fs::path folder = install_dir.lexically_normal();
  const auto data_end = std::find_if(data.begin(), data.end(),
                                     [](const fs::path& part) { return part.empty(); });
  auto folder_part = folder.begin();
  for (auto data_part = data.begin(); data_part != data_end; ++data_part, ++folder_part) {
    if (folder_part == folder.end() || *folder_part != *data_part) return false;
  }
  return folder_part != folder.end() && !folder_part->empty();
}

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

// An entry this system wrote into a folder the user chose.
bool written_by_system(const fs::directory_entry& entry, std::string_view app_id) {
  if (entry.path().filename() == kBundleDownloadsFolder) return true;
  std::error_code error;
  return is_plain_folder(entry.path()) &&
         fs::is_regular_file(fs::symlink_status(entry.path() / bundle_receipt_file_name(app_id), error));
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

// Takes what this system wrote out of `folder`, each entry judged by the
// guard where it leads; everything else in it stays. A link among them is
// only unlinked, but one that leads to a protected folder was never the
// system's to write through, so the uninstall stops and names it.
Status remove_what_system_wrote(const fs::path& folder, std::string_view app_id) {
  std::error_code error;
  std::vector<fs::path> ours;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (written_by_system(*it, app_id)) ours.push_back(it->path());
  }
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  for (const fs::path& entry : ours) {
    if (Status allowed = check_tree_removal(entry); !allowed) return allowed;
    if (Status removed = remove_tree_guarded(entry); !removed) return removed;
  }
  return ok_status();
}

// A folder the user named goes too once nothing is left in it; a link at
// its place is the user's and stays.
Status remove_if_empty(const fs::path& folder) {
  std::error_code error;
  if (is_plain_folder(folder) && fs::is_empty(folder, error) && !error) fs::remove(folder, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  return ok_status();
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
  return BundleCacheRemoval(std::move(install_dir), app_id, std::move(behind_link));
}

Status BundleCacheRemoval::carry_out() const {
  const bool default_place = inside_data_dir(install_dir_);
  if (linked_folder_) {
    if (Status removed = remove_what_system_wrote(*linked_folder_, app_id_); !removed) {
      return removed;
    }
    // The folder the link leads to is the user's and stays. The link at the
    // default place is the system's; one the user named is theirs.
    return default_place ? remove_tree_guarded(install_dir_) : ok_status();
  }
  std::error_code error;
  if (!fs::is_directory(install_dir_, error)) return ok_status();
  if (default_place) return remove_tree_guarded(install_dir_);
  if (Status removed = remove_what_system_wrote(install_dir_, app_id_); !removed) return removed;
  return remove_if_empty(install_dir_);
}

}  // namespace tovimera
