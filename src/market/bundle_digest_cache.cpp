#include "market/bundle_digest_cache.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "common/io_error.h"
#include "common/regular_file.h"
#include "common/sha256.h"

namespace tovimera {

bool BundleDigestCache::FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

namespace {

std::chrono::nanoseconds since_epoch(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::chrono::nanoseconds wall_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return since_epoch(now);
}

}  // namespace

BundleDigestCache::BundleDigestCache() : BundleDigestCache(sha256_fd_hex, kDefaultSettle) {}

BundleDigestCache::BundleDigestCache(Hasher hasher, std::chrono::nanoseconds settle)
    : hasher_(std::move(hasher)), settle_(settle) {}

Result<BundleDigestCache::FileIdentity> BundleDigestCache::identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return os_error(errno);
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

Result<std::string> BundleDigestCache::sha256_hex(const std::filesystem::path& path) {
  // The identity is read from the descriptor that is hashed, so the digest
  // kept belongs to the very file that was read.
  Result<UniqueFd> file = open_regular_file(path);
  if (!file) return std::move(file).take_error();
  Result<FileIdentity> before = identity_of(file->get());
  if (!before) return std::move(before).take_error();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.identity == *before) return found->second.digest;
  }

  const bool settled = since_epoch(before->changed) + settle_ <= wall_clock_now();
  Result<std::string> digest = hasher_(file->get());
  if (!digest) return digest;
  // A file written while it was read gives a digest of neither version:
  // answer it this once, but never keep it.
  Result<FileIdentity> after = identity_of(file->get());
  std::lock_guard<std::mutex> lock(mutex_);
  if (settled && after && *after == *before) {
    entries_.insert_or_assign(path, Entry{*before, *digest});
  } else {
    entries_.erase(path);
  }
  return digest;
}

}  // namespace tovimera
