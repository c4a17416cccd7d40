// Reading a whole file as UTF-8 text, with the bare error texts the user sees:
// the operating system's message, or "stream did not contain valid UTF-8".
#ifndef TOVIMERA_COMMON_TEXT_FILE_H_
#define TOVIMERA_COMMON_TEXT_FILE_H_

#include <filesystem>
#include <string>

#include "common/result.h"

namespace tovimera {

// The whole file, unchanged (a byte-order mark stays for the reader to refuse).
[[nodiscard]] Result<std::string> read_utf8_text_file(const std::filesystem::path& path);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_TEXT_FILE_H_
