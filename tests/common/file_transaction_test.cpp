#include "common/file_transaction.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/file_mode.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

using testing::file_mode;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

size_t entries(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileTransaction, WritesEveryFileInOrder) {
  const fs::path folder = sandbox().root() / "set";
  write_file(folder / "a", "old a");
  FileTransaction change;
  change.stage(folder / "a", "new a", kSecretFileMode);
  change.stage(folder / "sub" / "b", "new b");
  ASSERT_TRUE(change.commit().ok());
  EXPECT_EQ(read_file(folder / "a"), "new a\n");
  EXPECT_EQ(file_mode(folder / "a"), 0600u);
  EXPECT_EQ(read_file(folder / "sub" / "b"), "new b\n");
}

TEST(FileTransaction, FailedLaterWritePutsEveryEarlierFileBack) {
  const fs::path folder = sandbox().root() / "set";
  // The first file existed (its bytes need not be text, its mode is its
  // own), the second did not; a folder in the third file's place cannot be
  // replaced by a file.
  write_file(folder / "kept", "old\xff bytes");
  ASSERT_EQ(::chmod((folder / "kept").c_str(), 0640), 0);
  write_file(folder / "blocked" / "inside", "");

  FileTransaction change;
  change.stage(folder / "kept", "new", kSecretFileMode);
  change.stage(folder / "created", "new");
  change.stage(folder / "blocked", "new");
  const Status committed = change.commit();
  ASSERT_FALSE(committed.ok());
  // The failed write's own error, not a read of the last file.
  EXPECT_EQ(committed.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_file(folder / "kept"), "old\xff bytes");
  EXPECT_EQ(file_mode(folder / "kept"), 0640u);
  EXPECT_FALSE(fs::exists(folder / "created"));
  // Nothing is left behind: no temporary siblings.
  EXPECT_EQ(entries(folder), 2u);
}

TEST(FileTransaction, LinkedFilesArePutBackBehindTheirLinks) {
  const fs::path folder = sandbox().root() / "set";
  write_file(sandbox().root() / "dotfiles" / "env", "user's env");
  write_file(folder / "blocked" / "inside", "");
  fs::create_symlink(sandbox().root() / "dotfiles" / "env", folder / "env");
  // A link to a file that did not exist: the file written through it goes again.
  fs::create_symlink(sandbox().root() / "dotfiles" / "new", folder / "new");

  FileTransaction change;
  change.stage(folder / "env", "ours");
  change.stage(folder / "new", "ours");
  change.stage(folder / "blocked", "ours");
  ASSERT_FALSE(change.commit().ok());
  EXPECT_TRUE(fs::is_symlink(folder / "env"));
  EXPECT_EQ(read_file(sandbox().root() / "dotfiles" / "env"), "user's env");
  EXPECT_TRUE(fs::is_symlink(folder / "new"));
  EXPECT_FALSE(fs::exists(sandbox().root() / "dotfiles" / "new"));
}

// A file of the system's own: a link at its place gives way, in a change
// that succeeds as in one that fails, and the file it names stays as it was.
TEST(FileTransaction, AnOwnFilesLinkGivesWayAndItsTargetStays) {
  const fs::path folder = sandbox().root() / "set";
  const fs::path users = sandbox().root() / "users";
  write_file(folder / "blocked" / "inside", "");
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed change" : "change");
    const std::string name = fails ? "failed-marker" : "marker";
    const std::string users_file = testing::link_to_users_file(folder / name, users / name);
    FileTransaction change;
    change.stage(folder / name, "ours", kPlainFileMode, LinkAtPath::kReplaceLink);
    change.stage(fails ? folder / "blocked" : folder / "last", "ours");
    EXPECT_EQ(change.commit().ok(), !fails);
    if (fails) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder / name)));
    } else {
      EXPECT_TRUE(testing::is_plain_file(folder / name));
      EXPECT_EQ(read_file(folder / name), "ours\n");
    }
    EXPECT_EQ(testing::file_state(users / name), users_file);
  }
}

TEST(FileTransaction, UnreadableOldFileStopsBeforeAnyWrite) {
  const fs::path folder = sandbox().root() / "set";
  write_file(folder / "first", "old");
  fs::create_directories(folder / "folder");

  FileTransaction change;
  change.stage(folder / "first", "new");
  change.stage(folder / "folder", "new");
  change.stage(folder / "last", "new");
  const Status committed = change.commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error(),
            "failed to read " + (folder / "folder").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(read_file(folder / "first"), "old");
  EXPECT_FALSE(fs::exists(folder / "last"));
}

}  // namespace
}  // namespace tovimera
