#include "common/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/unique_fd.h"

namespace tovimera {

Result<FileSnapshot> take_file_snapshot(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& reason) {
    return Error{"failed to read " + path_text(path) + ": " + reason};
  };
  // Users' files: a FIFO or device in the file's place is refused through
  // the descriptor that was opened, never waited on or read without end.
  Result<UniqueFd> fd = open_regular_file(path);
  if (!fd) {
    // A file in place of a folder on the way means there is no such file.
    struct stat on_the_way {};
    if (fd.error_code() == ErrorCode::kNotFound ||
        (::stat(path.c_str(), &on_the_way) != 0 && errno == ENOTDIR)) {
      return FileSnapshot{};
    }
    return failed(fd.error());
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return failed(os_error_text(errno));
  Result<std::string> content = read_to_end(fd->get());
  if (!content) return failed(content.error());
  return FileSnapshot{std::move(content).value(), static_cast<mode_t>(info.st_mode & 07777)};
}

Status restore_file_snapshot(const std::filesystem::path& path, const FileSnapshot& snapshot) {
  // A linked file is put back (or removed) where the link points; the link
  // stays as the user made it.
  Result<std::filesystem::path> target = linked_file(path);
  if (!target) return std::move(target).take_error();
  if (!snapshot.content) {
    if (::unlink(target->c_str()) != 0 && errno != ENOENT) return Error{os_error_text(errno)};
    return ok_status();
  }
  const std::filesystem::path temporary = temporary_sibling(*target);
  if (Status written = write_new_file(temporary, *snapshot.content, snapshot.mode);
      !written) {
    return written;
  }
  // The creation mode passes through the umask; the user's file had its own.
  ::chmod(temporary.c_str(), snapshot.mode);
  return move_into_place(temporary, *target);
}

}  // namespace tovimera
