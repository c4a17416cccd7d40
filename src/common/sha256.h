#ifndef TOVIMERA_COMMON_SHA256_H_
#define TOVIMERA_COMMON_SHA256_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of the whole regular file as 64 lower-case hexadecimal digits,
// streamed in large blocks; an unreadable file (missing, a folder, refused)
// gives its io_error_text alone, and any other kind of file "Invalid
// argument (os error 22)". A missing file is kNotFound.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

// The same for an open file, read from where the descriptor stands to the end.
Result<std::string> sha256_fd_hex(int fd);

// Compares two hexadecimal digests ignoring ASCII letter case.
bool sha256_equal(std::string_view a, std::string_view b);

// Whether the text can be a SHA-256 digest: exactly 64 ASCII hexadecimal
// digits, in either letter case, nothing around them.
bool is_sha256_text(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_SHA256_H_
