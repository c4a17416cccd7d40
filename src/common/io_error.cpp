#include "common/io_error.h"

#include <cerrno>
#include <cstring>

namespace tovimera {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
  return Error{code == ENOENT ? ErrorCode::kNotFound : ErrorCode::kIo, os_error_text(code)};
}

std::string io_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return os_error_text(error.value());
  }
  return error.message();
}

}  // namespace tovimera
