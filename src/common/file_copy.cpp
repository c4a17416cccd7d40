#include "common/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/regular_file.h"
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
  const Result<UniqueFd> from = open_regular_file(source);
  // The target as it stands, a link there never counting as the copy.
  const Result<UniqueFd> to = open_own_file(target);
  struct stat source_info {};
  struct stat target_info {};
  if (!from || !to || ::fstat(from->get(), &source_info) != 0 ||
      ::fstat(to->get(), &target_info) != 0) {
    return false;
  }
  return target_info.st_uid == ::geteuid() && target_info.st_nlink == 1 &&
         (target_info.st_mode & 07777) == (source_info.st_mode & 07777) &&
         target_info.st_size == source_info.st_size && same_bytes(from->get(), to->get());
}

}  // namespace

Status copy_into_new_file(int source, const fs::path& path, mode_t mode) {
  if (::lseek(source, 0, SEEK_SET) != 0) return os_error(errno);
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!out) return os_error(errno);
  char block[1 << 16];
  Status copied = read_each_block(source, block, [&](std::string_view data) {
    return write_all(out.get(), data);
  });
  if (copied) copied = close_reporting(std::move(out));
  if (!copied) ::unlink(path.c_str());
  return copied;
}

Status move_into_place_with_mode(const fs::path& temporary, const fs::path& target, mode_t bits) {
  if (::chmod(temporary.c_str(), bits) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return os_error(error);
  }
  return move_into_place(temporary, target);
}

Status copy_open_file_atomically(int source, const fs::path& target) {
  struct stat info {};
  if (::fstat(source, &info) != 0) return os_error(errno);
  // The copy under a fresh temporary name, then the source's permissions.
  const fs::path temporary = temporary_sibling(target);
  if (Status copied = copy_into_new_file(source, temporary, 0600); !copied) return copied;
  return move_into_place_with_mode(temporary, target, info.st_mode & 07777);
}

Status copy_file_atomically(const fs::path& source, const fs::path& target) {
  // Read through the opener: a FIFO or device named as the source is
  // refused at once, and the bytes copied are those of the file checked.
  Result<UniqueFd> from = open_regular_file(source);
  if (!from) return std::move(from).take_error();
  return copy_open_file_atomically(from->get(), target);
}

Status copy_file_if_changed(const fs::path& source, const fs::path& target) {
  if (is_copy_of(source, target)) return ok_status();
  return copy_file_atomically(source, target);
}

}  // namespace tovimera
