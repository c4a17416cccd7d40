// Display texts of failed file-system operations: the system's message, then
// " (os error <code>)", as the user sees them in every error the system gives.
#ifndef TOVIMERA_COMMON_IO_ERROR_H_
#define TOVIMERA_COMMON_IO_ERROR_H_

#include <string>
#include <system_error>

#include "common/result.h"

namespace tovimera {

// The text for an operating-system error number (errno).
std::string os_error_text(int code);

// The error for an operating-system error number: kNotFound for a missing
// file (ENOENT), kIo for anything else, with os_error_text's words.
Error os_error(int code);

// The text for a failed operation's error code.
std::string io_error_text(const std::error_code& error);

// The text for a file that is not valid UTF-8 when read as text.
inline constexpr const char* kInvalidUtf8Text = "stream did not contain valid UTF-8";

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_IO_ERROR_H_
