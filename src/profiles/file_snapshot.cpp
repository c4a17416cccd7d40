/*
 * Saves a file's bytes and permission bits, or the fact that it is absent, and later puts exactly
 * that state back. take_file_snapshot reads through one descriptor, so the content and the mode
 * describe the same file. restore_file_snapshot deletes the file for an absent snapshot. Otherwise
 * it writes a temporary sibling with write_new_file, sets the saved mode and renames it over the
 * path.
 */
#include "profiles/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/text_file.h"

namespace tovimera {
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  // O_EXCL makes creation fail when the path already exists, so an existing file is never written
  // into.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Error{os_error_text(errno)};
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // On a failed write, and likewise on a failed close below, the partial file is unlinked so
    // nothing half-written remains.
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(path.c_str());
      return Error{os_error_text(error)};
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return Error{os_error_text(error)};
  }
  return ok_status();
}

Result<FileSnapshot> take_file_snapshot(const std::filesystem::path& path) {
  const auto failed = [&](const std::string& reason) {
    return Error{"failed to read " + path_text(path) + ": " + reason};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A file in place of a folder on the way means there is no such file.
    if (errno == ENOENT || errno == ENOTDIR) return FileSnapshot{};
    return failed(os_error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(os_error_text(error));
  }
  // The descriptor is handed over here and not closed by this function.
  Result<std::string> content = read_to_end_and_close(fd);
  if (!content) return failed(content.error());
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  return FileSnapshot{std::move(content).value(), static_cast<mode_t>(info.st_mode & 07777)};
}

Status restore_file_snapshot(const std::filesystem::path& path, const FileSnapshot& snapshot) {
  if (!snapshot.content) {
    // ENOENT counts as success, because the file is already absent.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error{os_error_text(errno)};
    return ok_status();
  }
  const std::filesystem::path temporary = temporary_sibling(path);
  if (Status written = write_new_file(temporary, *snapshot.content, snapshot.mode);
      !written) {
    return written;
  }
  // The creation mode passes through the umask; the user's file had its own.
  ::chmod(temporary.c_str(), snapshot.mode);
  // The rename replaces the path in one step, so the path names either the old file or the
  // restored one.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Error{os_error_text(error)};
  }
  return ok_status();
}

}  // namespace tovimera
