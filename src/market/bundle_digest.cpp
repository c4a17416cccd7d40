#include "market/bundle_digest.h"

#include "common/regular_file.h"

namespace tovimera {

Result<std::string> bundle_file_sha256_hex(const std::filesystem::path& path) {
  // Checked and read through one descriptor opened without blocking: a path
  // swapped for a pipe after the check is never read.
  Result<UniqueFd> file = open_regular_file(path);
  if (!file) return std::move(file).take_error();
  return sha256_fd_hex(file->get());
}

Status check_bundle_sha256_text(std::string_view text, std::string_view display_name) {
  if (is_sha256_text(text)) return ok_status();
  return Error{ErrorCode::kInvalidInput, std::string(display_name) + " bundle sha256 is invalid"};
}

}  // namespace tovimera
