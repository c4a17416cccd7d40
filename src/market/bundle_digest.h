// How a bundle file is verified: its SHA-256 as 64 lower-case hexadecimal
// digits, the form an expected digest must have, and the comparison of the
// two (letter case aside, so a digest written in capitals still matches).
#ifndef TOVIMERA_MARKET_BUNDLE_DIGEST_H_
#define TOVIMERA_MARKET_BUNDLE_DIGEST_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sha256.h"
#include "common/unique_fd.h"

namespace tovimera {

// The digest of a regular file, streamed. Anything else is never read: a
// missing file gives "No such file or directory (os error 2)" (kNotFound), a
// folder "Is a directory (os error 21)", a pipe or device "Invalid argument
// (os error 22)", so a FIFO in place of a bundle never hangs the caller.
[[nodiscard]] Result<std::string> bundle_file_sha256_hex(const std::filesystem::path& path);

// Exactly 64 ASCII hexadecimal digits, nothing trimmed; else
// "<display name> bundle sha256 is invalid" (kInvalidInput).
[[nodiscard]] Status check_bundle_sha256_text(std::string_view text, std::string_view display_name);

// Same length and equal after folding ASCII A-Z to lower case.
inline bool sha256_text_matches(std::string_view expected, std::string_view actual) {
  return sha256_equal(expected, actual);
}

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_DIGEST_H_
