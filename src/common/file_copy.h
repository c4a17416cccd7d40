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

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_FILE_COPY_H_
