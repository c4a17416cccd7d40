/*
 * Turns text into a path unchanged, refusing text that holds a NUL byte with kInvalidInput.
 */
#include "common/path_from_text.h"

#include <string>

namespace tovimera {

Result<std::filesystem::path> path_from_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return Error{ErrorCode::kInvalidInput, kNulInPathText};
  }
  return std::filesystem::path(std::string(text));
}

}  // namespace tovimera
