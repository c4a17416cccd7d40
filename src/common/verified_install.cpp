#include "common/verified_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd_io.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "common/unique_fd.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// Read-write for the owner alone until the copy has been checked.
constexpr mode_t kUncheckedCopyMode = 0600;

Status create_parent_folder(const fs::path& path) {
  if (path.empty() || !path.has_relative_path()) {
    return Error{path_text(path) + " has no parent directory"};
  }
  std::error_code error;
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), error);
  if (error) return Error{io_error_text(error)};
  return ok_status();
}

struct Copied {
  mode_t source_bits = 0;
};

// Copies the source's bytes into a new file at `temporary`; a partly
// written copy is removed.
Result<Copied> copy_unchecked(const fs::path& source, const fs::path& temporary) {
  const UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Error{os_error_text(errno)};
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return Error{os_error_text(errno)};
  UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      kUncheckedCopyMode));
  if (!out) return Error{os_error_text(errno)};
  char block[1 << 16];
  Status copied = read_each_block(in.get(), block, [&](std::string_view data) {
    return write_all(out.get(), data);
  });
  if (copied) copied = close_reporting(std::move(out));
  if (!copied) {
    ::unlink(temporary.c_str());
    return std::move(copied).take_error();
  }
  return Copied{static_cast<mode_t>(info.st_mode & 0777)};
}

// Gives the checked copy its mode and moves it onto the target; the copy is
// removed when either step fails.
Status finish_install(const fs::path& temporary, const fs::path& target, mode_t bits) {
  if (::chmod(temporary.c_str(), bits) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Error{os_error_text(error)};
  }
  return ok_status();
}

}  // namespace

Result<VerifiedInstall> install_verified_file(const fs::path& source, const fs::path& target,
                                              std::string_view expected_sha256,
                                              InstallMode mode) {
  Result<std::string> source_digest = sha256_file_hex(source);
  if (!source_digest) return std::move(source_digest).take_error();
  if (!sha256_equal(*source_digest, expected_sha256)) {
    return VerifiedInstall{false, std::move(*source_digest)};
  }
  if (Status created = create_parent_folder(target); !created) return std::move(created).take_error();

  const fs::path temporary = temporary_sibling(target);
  Result<Copied> copied = copy_unchecked(source, temporary);
  if (!copied) return std::move(copied).take_error();
  Result<std::string> copy_digest = sha256_file_hex(temporary);
  if (!copy_digest || !sha256_equal(*copy_digest, expected_sha256)) {
    ::unlink(temporary.c_str());
    if (!copy_digest) return std::move(copy_digest).take_error();
    return VerifiedInstall{false, std::move(*copy_digest)};
  }
  if (Status installed = finish_install(temporary, target, mode.bits.value_or(copied->source_bits));
      !installed) {
    return std::move(installed).take_error();
  }
  return VerifiedInstall{true, std::move(*copy_digest)};
}

}  // namespace tovimera
