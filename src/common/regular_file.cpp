#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"

namespace tovimera {

namespace {

// Non-blocking for the open only (a FIFO would wait for its other end); a
// regular file, the only kind kept, then reads and writes plainly.
Result<UniqueFd> open_regular(const std::filesystem::path& path, int flags, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
  if (!fd) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Error{ErrorCode::kIo, os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return Error{ErrorCode::kIo, os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return Error{ErrorCode::kIo, os_error_text(EINVAL)};
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags >= 0) ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
  return open_regular(path, O_RDONLY, 0);
}

Result<UniqueFd> open_regular_file_for_writing(const std::filesystem::path& path,
                                               RegularFileWrite how, unsigned mode) {
  // A link at one of the system's own files (a log, a download) would make
  // the write land in whatever file it names, a user's private one too: the
  // link goes, and O_NOFOLLOW refuses one put back before the open.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
      ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return os_error(errno);
  }
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW |
                    (how == RegularFileWrite::kAppend ? O_APPEND : O_TRUNC);
  return open_regular(path, flags, static_cast<mode_t>(mode));
}

Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::uint64_t max_bytes) {
  Result<UniqueFd> fd = open_regular_file(path);
  if (!fd.ok()) return std::move(fd).take_error();
  return read_to_end(fd->get(), max_bytes);
}

}  // namespace tovimera
