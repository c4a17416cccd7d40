// Paths made from outside text: a page's argument, a manifest's file URL.
#ifndef TOVIMERA_COMMON_PATH_FROM_TEXT_H_
#define TOVIMERA_COMMON_PATH_FROM_TEXT_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The refusal of a path holding a NUL byte (kInvalidInput), in the words
// file operations give for one.
inline constexpr char kNulInPathText[] = "file name contained an unexpected NUL byte";

// `text` as a path, unchanged. The system calls end a path at its first NUL,
// so a path holding one would name another file: it is refused with
// kNulInPathText, never cut.
[[nodiscard]] Result<std::filesystem::path> path_from_text(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_PATH_FROM_TEXT_H_
