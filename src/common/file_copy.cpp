#include "common/file_copy.h"

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/sha256.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// The copy under a fresh temporary name beside `target`; it keeps the
// source's permissions.
Result<fs::path> copy_beside(const fs::path& source, const fs::path& target) {
  const fs::path temporary = temporary_sibling(target);
  std::error_code error;
  fs::copy_file(source, temporary, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{io_error_text(error)};
  }
  return temporary;
}

Status rename_over(const fs::path& temporary, const fs::path& target) {
  std::error_code error;
  fs::rename(temporary, target, error);
  if (!error) return ok_status();
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return Error{io_error_text(error)};
}

}  // namespace

Status copy_file_atomically(const fs::path& source, const fs::path& target) {
  Result<fs::path> temporary = copy_beside(source, target);
  if (!temporary) return std::move(temporary).take_error();
  return rename_over(*temporary, target);
}

Result<VerifiedCopy> copy_verified(const fs::path& source, const fs::path& target,
                                   std::string_view expected_sha256) {
  Result<fs::path> temporary = copy_beside(source, target);
  if (!temporary) return std::move(temporary).take_error();
  Result<std::string> digest = sha256_file_hex(*temporary);
  if (!digest || !sha256_equal(*digest, expected_sha256)) {
    std::error_code ignored;
    fs::remove(*temporary, ignored);
    if (!digest) return std::move(digest).take_error();
    return VerifiedCopy{false, std::move(*digest)};
  }
  if (Status renamed = rename_over(*temporary, target); !renamed) {
    return std::move(renamed).take_error();
  }
  return VerifiedCopy{true, std::move(*digest)};
}

}  // namespace tovimera
