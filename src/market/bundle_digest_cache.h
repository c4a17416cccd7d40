// Digests of prepared bundles kept between status rescans. Every status
// refresh inspects every prepared bundle; hashing a few large installers
// each time would stall the window, so a digest is reused while the file is
// provably the one that was hashed: same device, inode, size, and
// modification and change times to the nanosecond. Any write, rename over
// it or metadata change moves the change time, which no program can set
// back, so a changed file is always hashed again. File times tick in coarse
// steps, so a file changed within its last `settle` is not kept yet: a
// second write inside the same tick would leave every time as it was. The
// verified copy made before a bundle is installed never goes through here:
// it re-hashes.
#ifndef TOVIMERA_MARKET_BUNDLE_DIGEST_CACHE_H_
#define TOVIMERA_MARKET_BUNDLE_DIGEST_CACHE_H_

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "common/result.h"

namespace tovimera {

class BundleDigestCache {
 public:
  // How an open file is hashed: the real digest by default; tests wrap it
  // to count.
  using Hasher = std::function<Result<std::string>(int fd)>;

  static constexpr std::chrono::nanoseconds kDefaultSettle = std::chrono::seconds(2);

  BundleDigestCache();
  BundleDigestCache(Hasher hasher, std::chrono::nanoseconds settle);
  BundleDigestCache(const BundleDigestCache&) = delete;
  BundleDigestCache& operator=(const BundleDigestCache&) = delete;

  // bundle_file_sha256_hex of `path`, with the same errors, hashed only when
  // no digest is kept for the file as it stands now. Safe from any thread;
  // the lock is never held while hashing.
  [[nodiscard]] Result<std::string> sha256_hex(const std::filesystem::path& path);

 private:
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const;
  };
  struct Entry {
    FileIdentity identity;
    std::string digest;
  };

  static Result<FileIdentity> identity_of(int fd);

  Hasher hasher_;
  std::chrono::nanoseconds settle_;
  std::mutex mutex_;
  // One entry per path: a file replaced at the same path replaces its entry,
  // so the cache never grows beyond the bundles there are.
  std::map<std::filesystem::path, Entry> entries_;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_DIGEST_CACHE_H_
