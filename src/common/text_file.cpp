#include "common/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/io_error.h"
#include "common/text.h"

namespace tovimera {

Result<std::string> read_to_end_and_close(int fd) {
  std::string content;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return Error{os_error_text(error)};
    }
    if (got == 0) break;
    content.append(block, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

Result<std::string> read_utf8_text_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{os_error_text(errno)};
  Result<std::string> content = read_to_end_and_close(fd);
  if (content.ok() && !is_valid_utf8(*content)) return Error{kInvalidUtf8Text};
  return content;
}

}  // namespace tovimera
