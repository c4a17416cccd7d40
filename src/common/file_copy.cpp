#include "common/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/sha256.h"
#include "common/unique_fd.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// Whether both open files hold the same bytes from where they stand, told
// by their digests.
bool same_bytes(int a, int b) {
  const Result<std::string> digest_a = sha256_fd_hex(a);
  const Result<std::string> digest_b = sha256_fd_hex(b);
  return digest_a && digest_b && *digest_a == *digest_b;
}

// Whether a fresh copy would leave `target` as it stands. The copy gets the
// source's permission bits, one name and the user as owner, and the move
// replaces a link itself.
bool is_copy_of(const fs::path& source, const fs::path& target) {
  const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const UniqueFd to(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat source_info {};
  struct stat target_info {};
  if (!from || !to || ::fstat(from.get(), &source_info) != 0 ||
      ::fstat(to.get(), &target_info) != 0) {
    return false;
  }
  return S_ISREG(source_info.st_mode) && S_ISREG(target_info.st_mode) &&
         target_info.st_uid == ::geteuid() && target_info.st_nlink == 1 &&
         (target_info.st_mode & 07777) == (source_info.st_mode & 07777) &&
         target_info.st_size == source_info.st_size && same_bytes(from.get(), to.get());
}

}  // namespace

Status copy_file_atomically(const fs::path& source, const fs::path& target) {
  // The copy under a fresh temporary name keeps the source's permissions.
  const fs::path temporary = temporary_sibling(target);
  std::error_code error;
  fs::copy_file(source, temporary, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{io_error_text(error)};
  }
  return move_into_place(temporary, target);
}

Status copy_file_if_changed(const fs::path& source, const fs::path& target) {
  if (is_copy_of(source, target)) return ok_status();
  return copy_file_atomically(source, target);
}

}  // namespace tovimera
