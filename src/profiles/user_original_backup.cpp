#include "profiles/user_original_backup.h"

#include <system_error>

#include "common/file_snapshot.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"

namespace tovimera {

// The suffix is appended to the whole name, so "models.json" becomes "models.json.before-tovimera"
// instead of losing its extension.
std::filesystem::path before_tovimera_path(const std::filesystem::path& file) {
  std::filesystem::path copy = file;
  copy += ".before-tovimera";
  return copy;
}

Status keep_user_original(const std::filesystem::path& file,
                          const WrittenBySystem& written_by_system) {
  Result<FileSnapshot> snapshot = take_file_snapshot(file);
  if (!snapshot) return std::move(snapshot).take_error();
  // When there is no file, or the system wrote the file, no copy is needed.
  if (!snapshot->content || written_by_system(*snapshot->content)) return ok_status();

  const std::filesystem::path copy = before_tovimera_path(file);
  std::error_code error;
  // symlink_status counts a link at the copy's name as present, even a dangling one, so an
  // existing copy or link is never overwritten. An error from the status check counts as not
  // present.
  if (std::filesystem::exists(std::filesystem::symlink_status(copy, error))) return ok_status();
  // The copy gets kSecretFileMode whatever the original's mode was, since such files hold keys.
  if (Status written = write_new_file(copy, *snapshot->content, kSecretFileMode); !written) {
    return Error{"failed to keep a copy of " + path_text(file) + " as " + path_text(copy) + ": " +
                 written.error()};
  }
  return ok_status();
}

}  // namespace tovimera
