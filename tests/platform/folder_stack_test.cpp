#include "platform/folder_stack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr int kDepth = 100;

UniqueFd open_folder(int parent_fd, const char* name) {
  return UniqueFd(::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

ino_t inode_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

ino_t inode_at(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Down the chain "tree/d/d/..." to its bottom, each folder entered by its
// name as a walk does.
void walk_down(FolderStack& walk) {
  for (int level = 0; level < kDepth; ++level) {
    const std::optional<std::string> name = walk.next_name();
    ASSERT_EQ(name, "d") << "at level " << level;
    ASSERT_EQ(walk.enter(*name, open_folder(walk.fd(), name->c_str())), 0) << "at level " << level;
  }
  EXPECT_EQ(walk.next_name(), std::nullopt);
}

// Only the deepest folders keep their descriptors: on the way back each
// folder let go is opened again through ".." of the folder below it, and
// must be the very folder the walk left, or the walk stops there.
TEST(FolderStack, AFolderLetGoIsOpenedAgainOnlyWhereTheWalkLeftIt) {
  const fs::path root = testing::sandbox().root();
  fs::path bottom = root / "tree";
  for (int level = 0; level < kDepth; ++level) bottom /= "d";
  fs::create_directories(bottom);

  FolderStack walk(root / "tree");
  ASSERT_EQ(walk.enter("tree", open_folder(AT_FDCWD, (root / "tree").c_str())), 0);
  walk_down(walk);
  EXPECT_EQ(walk.shown(), bottom);
  for (fs::path expected = bottom.parent_path(); walk.depth() > 1; expected = expected.parent_path()) {
    ASSERT_TRUE(walk.leave().ok());
    EXPECT_EQ(walk.shown(), expected);
    EXPECT_EQ(inode_of(walk.fd()), inode_at(expected));
  }
  ASSERT_TRUE(walk.leave().ok());
  EXPECT_TRUE(walk.empty());

  // A folder moved away under the walk: its ".." is no longer the folder
  // above it that the walk let go.
  FolderStack again(root / "tree");
  ASSERT_EQ(again.enter("tree", open_folder(AT_FDCWD, (root / "tree").c_str())), 0);
  walk_down(again);
  fs::path moved = root / "tree";
  for (int level = 0; level < kDepth / 2; ++level) moved /= "d";
  fs::rename(moved, root / "elsewhere");
  Status back = ok_status();
  while (back && again.depth() > 1) back = again.leave();
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error(), "it was moved while its folders were being walked");
  EXPECT_EQ(again.shown(), moved.parent_path());
}

}  // namespace
}  // namespace tovimera
