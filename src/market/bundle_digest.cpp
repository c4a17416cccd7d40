#include "market/bundle_digest.h"

#include "common/regular_file.h"

namespace tovimera {

std::filesystem::path open_file_path(const UniqueFd& file) {
  return "/proc/self/fd/" + std::to_string(file.get());
}

Result<std::string> bundle_file_sha256_hex(const std::filesystem::path& path) {
  // Checked through one descriptor opened without blocking, then read through
  // that descriptor's file: a path swapped for a pipe after the check is
  // never read.
  Result<UniqueFd> file = open_regular_file(path);
  if (!file) return std::move(file).take_error();
  return sha256_file_hex(open_file_path(*file));
}

Status check_bundle_sha256_text(std::string_view text, std::string_view display_name) {
  if (text.size() == 64 &&
      text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
    return ok_status();
  }
  return Error{ErrorCode::kInvalidInput, std::string(display_name) + " bundle sha256 is invalid"};
}

}  // namespace tovimera
