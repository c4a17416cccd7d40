// Copies that never leave a half-written target: the bytes go to a
// temporary sibling that replaces the target in one rename.
#ifndef TOVIMERA_COMMON_FILE_COPY_H_
#define TOVIMERA_COMMON_FILE_COPY_H_

#include <filesystem>

#include "common/result.h"

namespace tovimera {

// Replaces `target` with a copy of `source`. Errors: the io_error_text alone.
[[nodiscard]] Status copy_file_atomically(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

// copy_file_atomically for copies that are made again and again: a target
// that already is the copy (a regular file, not a link, of the user's own
// with one name, the source's permission bits and the source's bytes) is only
// read, not replaced. Otherwise the copy, with its errors.
[[nodiscard]] Status copy_file_if_changed(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_COPY_H_
