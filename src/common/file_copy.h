// Copies that never leave a half-written target: the bytes go to a
// temporary sibling that replaces the target in one rename.
#ifndef TOVIMERA_COMMON_FILE_COPY_H_
#define TOVIMERA_COMMON_FILE_COPY_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Replaces `target` with a copy of `source`. Errors: the io_error_text alone.
[[nodiscard]] Status copy_file_atomically(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

// The copy's SHA-256 and whether it matched.
struct VerifiedCopy {
  bool matched = false;
  std::string sha256;
};

// Copies `source` beside `target`, hashes the copy and renames it over
// `target` only when the digest equals `expected_sha256` (letter case
// aside): a source swapped after its own check never takes the target's
// place. On a mismatch the target is left as it was.
[[nodiscard]] Result<VerifiedCopy> copy_verified(const std::filesystem::path& source,
                                                 const std::filesystem::path& target,
                                                 std::string_view expected_sha256);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_COPY_H_
