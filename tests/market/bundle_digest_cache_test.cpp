// The digest cache against real files: a digest is reused only while the
// file is unchanged and settled, every kind of change hashes again, and
// errors are those of the uncached digest.
#include "market/bundle_digest_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "common/sha256.h"
#include "market/bundle_digest.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::sandbox;
using testing::write_file;

// The real digest, counted.
struct CountingHasher {
  std::shared_ptr<int> calls = std::make_shared<int>(0);

  BundleDigestCache::Hasher hasher() const {
    return [calls = calls](int fd) {
      ++*calls;
      return sha256_fd_hex(fd);
    };
  }
};

fs::path bundle_file(std::string_view content) {
  const fs::path path = sandbox().root() / "bundles" / "1.0" / "app.exe";
  write_file(path, content);
  return path;
}

TEST(BundleDigestCacheTest, UnchangedFileIsHashedOnce) {
  CountingHasher counter;
  BundleDigestCache cache(counter.hasher(), 0ns);
  const fs::path path = bundle_file("abc");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex("abc")) << round;
  }
  EXPECT_EQ(*counter.calls, 1);
}

TEST(BundleDigestCacheTest, EveryChangeHashesAgain) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string content_after;
  };
  const Case cases[] = {
      {"appended", [](const fs::path& p) { write_file(p, "abcd"); }, "abcd"},
      // Same size, and the modification time put back: the change time
      // still moves. The pause lets the file clock tick past the hash.
      {"rewritten in place, times restored",
       [](const fs::path& p) {
         struct stat before {};
         ASSERT_EQ(::stat(p.c_str(), &before), 0);
         std::this_thread::sleep_for(50ms);
         write_file(p, "xyz");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
       },
       "xyz"},
      {"replaced by rename",
       [](const fs::path& p) {
         write_file(p.string() + ".new", "xyz");
         fs::rename(p.string() + ".new", p);
       },
       "xyz"},
  };
  for (const Case& c : cases) {
    CountingHasher counter;
    BundleDigestCache cache(counter.hasher(), 0ns);
    const fs::path path = bundle_file("abc");
    ASSERT_EQ(cache.sha256_hex(path).value(), sha256_hex("abc")) << c.name;
    c.change(path);
    EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex(c.content_after)) << c.name;
    EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex(c.content_after)) << c.name;
    EXPECT_EQ(*counter.calls, 2) << c.name;
  }
}

TEST(BundleDigestCacheTest, FreshlyChangedFileIsNotKept) {
  // Written a moment ago: another write in the same clock tick could keep
  // every time as it is, so the digest waits until the file has settled.
  CountingHasher counter;
  BundleDigestCache cache(counter.hasher(), BundleDigestCache::kDefaultSettle);
  const fs::path path = bundle_file("abc");
  EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex("abc"));
  EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex("abc"));
  EXPECT_EQ(*counter.calls, 2);
}

TEST(BundleDigestCacheTest, FileWrittenWhileHashedIsNotKept) {
  const fs::path path = bundle_file("abc");
  int calls = 0;
  BundleDigestCache cache(
      [&](int fd) {
        Result<std::string> digest = sha256_fd_hex(fd);
        if (++calls == 1) write_file(path, "abcd");  // lands after the read
        return digest;
      },
      0ns);
  EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex("abc"));
  EXPECT_EQ(cache.sha256_hex(path).value(), sha256_hex("abcd"));
  EXPECT_EQ(calls, 2);
}

TEST(BundleDigestCacheTest, ErrorsAreThoseOfTheUncachedDigestAndNotKept) {
  const fs::path folder = sandbox().root() / "files";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  CountingHasher counter;
  BundleDigestCache cache(counter.hasher(), 0ns);
  for (const char* name : {"missing", ".", "fifo"}) {
    Result<std::string> cached = cache.sha256_hex(folder / name);
    Result<std::string> plain = bundle_file_sha256_hex(folder / name);
    ASSERT_FALSE(cached.ok()) << name;
    EXPECT_EQ(cached.error(), plain.error()) << name;
  }
  EXPECT_EQ(*counter.calls, 0);

  write_file(folder / "missing", "abc");
  EXPECT_EQ(cache.sha256_hex(folder / "missing").value(), sha256_hex("abc"));
}

}  // namespace
}  // namespace tovimera
