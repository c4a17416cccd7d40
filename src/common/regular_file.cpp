#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"

namespace tovimera {

Result<UniqueFd> open_regular_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return os_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Error{ErrorCode::kIo, os_error_text(errno)};
  if (S_ISDIR(info.st_mode)) return Error{ErrorCode::kIo, os_error_text(EISDIR)};
  if (!S_ISREG(info.st_mode)) return Error{ErrorCode::kIo, os_error_text(EINVAL)};
  // Reads of a regular file never block; clear the flag so they behave plainly.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<std::string> read_regular_file(const std::filesystem::path& path,
                                      std::uint64_t max_bytes) {
  Result<UniqueFd> fd = open_regular_file(path);
  if (!fd.ok()) return std::move(fd).take_error();
  return read_to_end(fd->get(), max_bytes);
}

}  // namespace tovimera
