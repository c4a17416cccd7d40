/*
 * Wraps read, write and close on a descriptor. read_each_block reads into one buffer in a loop and
 * hands on each block, and read_to_end collects those blocks under a size cap. write_all loops
 * until every byte is out, and close_reporting turns a failed close into a Status.
 */
#include "common/fd_io.h"

#include <unistd.h>

#include <cerrno>

#include "common/io_error.h"

namespace tovimera {

Status read_each_block(int fd, std::span<char> buffer,
                       const std::function<Status(std::string_view)>& consume) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // A read of 0 bytes is the end of the file.
    if (got == 0) return ok_status();
    if (Status consumed = consume(std::string_view(buffer.data(), static_cast<size_t>(got)));
        !consumed) {
      return consumed;
    }
  }
}

Result<std::string> read_to_end(int fd, std::uint64_t max_bytes) {
  std::string content;
  char block[65536];
  Status read = read_each_block(fd, block, [&](std::string_view data) -> Status {
    // The cap is a rule, not a failed read: callers tell the user so.
    if (content.size() + static_cast<std::uint64_t>(data.size()) > max_bytes) {
      return Error{ErrorCode::kRefused, os_error_text(EFBIG)};
    }
    content.append(data);
    return ok_status();
  });
  if (!read) return std::move(read).take_error();
  return content;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    // A short write moves past what was written, and the loop writes the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ok_status();
}

Status close_reporting(UniqueFd fd) {
  // release hands the descriptor to close, so the UniqueFd does not close it a second time.
  if (::close(fd.release()) != 0) return os_error(errno);
  return ok_status();
}

}  // namespace tovimera
