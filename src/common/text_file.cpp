/*
 * Reads a file through an owned, close-on-exec descriptor and refuses content that is not strict
 * UTF-8.
 */
#include "common/text_file.h"

#include <fcntl.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace tovimera {

Result<std::string> read_utf8_text_file(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return Error{os_error_text(errno)};
  Result<std::string> content = read_to_end(fd.get());
  // A failed read passes through with its own error, and only a complete read is checked.
  if (content.ok() && !is_valid_utf8(*content)) return Error{kInvalidUtf8Text};
  return content;
}

}  // namespace tovimera
