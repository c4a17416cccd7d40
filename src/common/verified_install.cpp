/*
 * Installs a file only when both the held source and its copy hash to the expected digest.
 * check_source_file opens and hashes the source and keeps its descriptor. install_checked_source
 * copies through that descriptor to a temporary sibling with mode 0600, hashes the copy, and only
 * then moves it into place with the final mode. A digest mismatch comes back as matched false, not
 * as an error.
 */
#include "common/verified_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_copy.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/sha256.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

// Read-write for the owner alone until the copy has been checked.
constexpr mode_t kUncheckedCopyMode = 0600;

Status create_parent_folder(const fs::path& path) {
  // An empty path or a root such as "/" names nothing to install onto.
  if (path.empty() || !path.has_relative_path()) {
    return Error{ErrorCode::kInvalidInput, path_text(path) + " has no parent directory"};
  }
  std::error_code error;
  // A bare file name has an empty parent, so nothing is created. Folders that already exist are
  // not an error.
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  return ok_status();
}

}  // namespace

Result<CheckedSource> check_source_file(const fs::path& source, std::string_view expected_sha256) {
  Result<UniqueFd> held = open_regular_file(source);
  if (!held) return std::move(held).take_error();
  struct stat info {};
  // fstat on the held descriptor gives the bits of the very file that was opened, not of whatever
  // the name points at now.
  if (::fstat(held->get(), &info) != 0) return os_error(errno);
  Result<std::string> digest = sha256_fd_hex(held->get());
  if (!digest) return std::move(digest).take_error();
  const bool matched = sha256_equal(*digest, expected_sha256);
  return CheckedSource{std::move(*held), static_cast<mode_t>(info.st_mode & 0777),
                       std::move(*digest), matched};
}

Result<VerifiedInstall> install_checked_source(const CheckedSource& source, const fs::path& target,
                                               std::string_view expected_sha256,
                                               InstallMode mode) {
  if (Status created = create_parent_folder(target); !created) {
    return std::move(created).take_error();
  }
  const fs::path temporary = temporary_sibling(target);
  // The copy reads the held descriptor, never the path, so a source swapped after its check cannot
  // be copied in its place.
  if (Status copied = copy_into_new_file(source.file.get(), temporary, kUncheckedCopyMode);
      !copied) {
    return std::move(copied).take_error();
  }
  Result<std::string> copy_digest = sha256_file_hex(temporary);
  // The temporary is hashed by its name. Both a failed hash and a mismatch unlink it, so no
  // unverified copy stays behind.
  if (!copy_digest || !sha256_equal(*copy_digest, expected_sha256)) {
    ::unlink(temporary.c_str());
    if (!copy_digest) return std::move(copy_digest).take_error();
    return VerifiedInstall{false, std::move(*copy_digest)};
  }
  if (Status installed =
          move_into_place_with_mode(temporary, target, mode.bits.value_or(source.bits));
      !installed) {
    return std::move(installed).take_error();
  }
  return VerifiedInstall{true, std::move(*copy_digest)};
}

Result<VerifiedInstall> install_verified_file(const fs::path& source, const fs::path& target,
                                              std::string_view expected_sha256,
                                              InstallMode mode) {
  Result<CheckedSource> checked = check_source_file(source, expected_sha256);
  if (!checked) return std::move(checked).take_error();
  if (!checked->matched) return VerifiedInstall{false, std::move(checked->sha256)};
  return install_checked_source(*checked, target, expected_sha256, mode);
}

}  // namespace tovimera
