/*
 * Tests the descriptor helpers. read_each_block fills a caller's buffer and passes each block to a
 * consumer until end of file or until the consumer returns an error. read_to_end collects all
 * bytes, write_all keeps writing after partial writes, and close_reporting returns the close
 * result as a Status. OS failures come back as "<message> (os error N)" with code kIo.
 */
#include "common/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// Adds O_CLOEXEC; mode 0600 applies only when the flags create the file. A failed open is recorded
// as a test failure, but the invalid descriptor is still returned.
UniqueFd open_file(const fs::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
  EXPECT_TRUE(fd.valid()) << path;
  return fd;
}

TEST(FdIo, ReadsEveryBlockUntilTheConsumerRefuses) {
  const fs::path file = testing::sandbox().root() / "blocks";
  testing::write_file(file, "abcdefghij");
  // A 4-byte buffer splits the 10-byte file into blocks of 4, 4 and 2, as the expected list shows.
  char buffer[4];

  std::vector<std::string> blocks;
  const UniqueFd whole = open_file(file, O_RDONLY);
  ASSERT_TRUE(read_each_block(whole.get(), buffer, [&](std::string_view data) {
                blocks.emplace_back(data);
                return ok_status();
              }).ok());
  EXPECT_EQ(blocks, (std::vector<std::string>{"abcd", "efgh", "ij"}));

  // The consumer's own error ends the reading and comes back unchanged.
  int calls = 0;
  const UniqueFd stopped = open_file(file, O_RDONLY);
  // The consumer fails on the first block, so it runs once, and its text and code pass through
  // unchanged.
  const Status refused = read_each_block(stopped.get(), buffer, [&](std::string_view) -> Status {
    ++calls;
    return Error{ErrorCode::kRefused, "too much"};
  });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "too much");
  EXPECT_EQ(refused.error_code(), ErrorCode::kRefused);
  EXPECT_EQ(calls, 1);

  // A write-only descriptor cannot be read, so read_to_end fails with EBADF.
  const UniqueFd write_only = open_file(file, O_WRONLY);
  Result<std::string> unreadable = read_to_end(write_only.get());
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error(), "Bad file descriptor (os error 9)");
  EXPECT_EQ(unreadable.error_code(), ErrorCode::kIo);
}

TEST(FdIo, WriteAllGoesOnAfterShortWrites) {
  // A pipe takes at most its capacity per write while the reader drains it,
  // so a large payload arrives in several partial writes.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  // 1 MiB, far more than a pipe holds at once.
  const std::string payload(1 << 20, 'x');
  std::string received;
  // The reader must run on its own thread; otherwise write_all would block for good once the pipe
  // is full.
  std::thread reader([&] { received = read_to_end(read_end.get()).value(); });
  const Status written = write_all(write_end.get(), payload);
  // Closing the write end gives the reader end of file; without it read_to_end and the join would
  // never return.
  EXPECT_TRUE(close_reporting(std::move(write_end)).ok());
  reader.join();
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(received, payload);

  const fs::path file = testing::sandbox().root() / "read-only";
  testing::write_file(file, "");
  const UniqueFd read_only = open_file(file, O_RDONLY);
  // The same EBADF applies to writing through a descriptor opened read-only.
  const Status refused = write_all(read_only.get(), "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace tovimera
