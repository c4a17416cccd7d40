#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"

namespace tovimera {

namespace {

// Why a file of this kind is not kept (an errno), or 0 when it is.
int refusal_for(mode_t kind, bool folder_taken) {
  if (S_ISREG(kind)) return 0;
  if (!S_ISDIR(kind)) return EINVAL;
  return folder_taken ? 0 : EISDIR;
}

// Non-blocking for the open only (a FIFO would wait for its other end); a
// regular file (or a folder, where the caller takes one) then reads and
// writes plainly. Anything else is closed again: EINVAL, or EISDIR for a
// folder not taken.
int open_kind_checked(const char* path, int flags, mode_t mode, bool folder_taken) {
  UniqueFd fd(::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode));
  if (!fd) return -1;
  struct stat info {};
  const int refusal =
      ::fstat(fd.get(), &info) != 0 ? errno : refusal_for(info.st_mode, folder_taken);
  if (refusal != 0) {
    fd.reset();
    errno = refusal;
    return -1;
  }
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  if (status_flags >= 0) ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  return fd.release();
}

// A path is handed to the system as a C string: one with a NUL inside would
// name another file, cut at the NUL, so it is refused.
bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

Result<UniqueFd> open_regular(const std::filesystem::path& path, int flags, mode_t mode) {
  if (holds_nul(path)) return os_error(EINVAL);
  UniqueFd fd(open_kind_checked(path.c_str(), flags, mode, false));
  if (!fd) return os_error(errno);
  return fd;
}

}  // namespace

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
  return open_regular(path, O_RDONLY, 0);
}

Result<UniqueFd> open_own_file(const std::filesystem::path& path) {
  return open_regular(path, O_RDONLY | O_NOFOLLOW, 0);
}

Result<UniqueFd> open_or_create_regular_file(const std::filesystem::path& path, unsigned mode) {
  return open_regular(path, O_RDONLY | O_CREAT, static_cast<mode_t>(mode));
}

int open_regular_file_or_folder(const char* path, int flags, mode_t mode) {
  return open_kind_checked(path, flags, mode, true);
}

Result<UniqueFd> open_regular_file_for_writing(const std::filesystem::path& path,
                                               RegularFileWrite how, unsigned mode) {
  // A link at one of the system's own files (a log, a download) would make
  // the write land in whatever file it names, a user's private one too: the
  // link goes, and O_NOFOLLOW refuses one put back before the open.
  if (holds_nul(path)) return os_error(EINVAL);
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

Result<std::string> read_own_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  Result<UniqueFd> fd = open_own_file(path);
  if (!fd.ok()) return std::move(fd).take_error();
  return read_to_end(fd->get(), max_bytes);
}

}  // namespace tovimera
