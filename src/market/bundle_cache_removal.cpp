#include "market/bundle_cache_removal.h"

#include <algorithm>
#include <system_error>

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

Status remove_what_system_wrote(const fs::path& install_dir, std::string_view app_id) {
  std::error_code error;
  std::vector<fs::path> ours;
  for (fs::directory_iterator it(install_dir, error), end; !error && it != end; it.increment(error)) {
    if (written_by_system(*it, app_id)) ours.push_back(it->path());
  }
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  for (const fs::path& entry : ours) {
    if (Status removed = remove_tree_guarded(entry); !removed) return removed;
  }
  // A link the user made to a folder of theirs stays, even when empty.
  if (is_plain_folder(install_dir) && fs::is_empty(install_dir, error) && !error) {
    fs::remove(install_dir, error);
  }
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  return ok_status();
}

}  // namespace

Status check_bundle_cache_removal(const fs::path& install_dir, std::string_view app_id) {
  if (Result<InstallFolder> allowed = InstallFolder::checked(install_dir); !allowed) {
    return std::move(allowed).take_error();
  }
  std::error_code error;
  if (!fs::is_directory(install_dir, error)) return ok_status();
  return check_no_linked_app_folder(install_dir, app_id);
}

Status remove_bundle_cache(const fs::path& install_dir, std::string_view app_id) {
  if (Status removable = check_bundle_cache_removal(install_dir, app_id); !removable) {
    return removable;
  }
  std::error_code error;
  if (!fs::is_directory(install_dir, error)) return ok_status();
  if (inside_data_dir(install_dir)) return remove_tree_guarded(install_dir);
  return remove_what_system_wrote(install_dir, app_id);
}

}  // namespace tovimera
