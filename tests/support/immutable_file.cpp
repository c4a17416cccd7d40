/*
 * Writes a file, then sets the filesystem's immutable flag on it through ioctl; the owning object
 * clears the flag again when destroyed. A moved-from object holds an empty path, so only the last
 * owner clears it.
 */
#include "support/immutable_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <utility>

#include "common/unique_fd.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

bool set_immutable(const std::filesystem::path& path, bool immutable) {
  // With O_NOFOLLOW, a link at the path fails to open instead of having its target flagged.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  int flags = 0;
  if (!file || ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ::ioctl(file.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

std::optional<ImmutableFile> ImmutableFile::make(const std::filesystem::path& path,
                                                 std::string_view content) {
  write_file(path, content);
  if (!set_immutable(path, true)) return std::nullopt;
  return ImmutableFile(path);
}

ImmutableFile::ImmutableFile(ImmutableFile&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

ImmutableFile::~ImmutableFile() {
  if (!path_.empty()) set_immutable(path_, false);
}

}  // namespace tovimera::testing
