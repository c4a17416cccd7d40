#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "common/fd_io.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// A folder with one of each kind: "small" (holding "hello"), the folder
// "sub", the FIFO "fifo" and "link-to-fifo".
fs::path folder_of_every_kind() {
  const fs::path folder = testing::sandbox().home() / "files";
  fs::create_directories(folder / "sub");
  testing::write_file(folder / "small", "hello");
  EXPECT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
  return folder;
}

TEST(RegularFileTest, ReadsOnlyRegularFilesWithinTheCap) {
  const fs::path folder = folder_of_every_kind();
  fs::create_symlink(folder / "small", folder / "link");

  struct Case {
    const char* name;
    std::uint64_t cap;
    const char* content_or_error;
    bool ok;
    ErrorCode code;
  };
  const Case cases[] = {
      {"small", 5, "hello", true, ErrorCode::kOther},
      {"link", 5, "hello", true, ErrorCode::kOther},
      {"small", 4, "File too large (os error 27)", false, ErrorCode::kRefused},
      {"missing", 5, "No such file or directory (os error 2)", false, ErrorCode::kNotFound},
      {"sub", 5, "Is a directory (os error 21)", false, ErrorCode::kIo},
      {"fifo", 5, "Invalid argument (os error 22)", false, ErrorCode::kIo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> read = read_regular_file(folder / c.name, c.cap);
    ASSERT_EQ(read.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*read, c.content_or_error);
    } else {
      EXPECT_EQ(read.error(), c.content_or_error);
      EXPECT_EQ(read.error_code(), c.code);
    }
  }
}

TEST(RegularFileTest, DeviceIsRefusedWithoutReading) {
  Result<std::string> read = read_regular_file("/dev/zero", kDocumentSizeCap);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Invalid argument (os error 22)");
}

// The files opened for writing are the system's own: a link at one, whatever
// it names (a user's private file, a FIFO, nothing yet), gives way to the
// system's file and what it names stays as it was.
TEST(RegularFileTest, ALinkAtAFileOpenedForWritingGivesWay) {
  const fs::path folder = testing::sandbox().home() / "own";
  const fs::path users = testing::sandbox().root() / "users";
  const fs::path pipe = users / "pipe";
  fs::create_directories(users);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    const char* name;
    RegularFileWrite how;
  } cases[] = {{"append.log", RegularFileWrite::kAppend},
               {"replace.log", RegularFileWrite::kReplaceContent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path linked = folder / c.name;
    const std::string users_file = testing::link_to_users_file(linked, users / c.name);
    const fs::path dangling = folder / (std::string("dangling-") + c.name);
    fs::create_symlink(users / (std::string("new-") + c.name), dangling);
    const fs::path to_pipe = folder / (std::string("fifo-") + c.name);
    fs::create_symlink(pipe, to_pipe);

    for (const fs::path& place : {linked, dangling, to_pipe}) {
      Result<UniqueFd> fd = open_regular_file_for_writing(place, c.how);
      ASSERT_TRUE(fd.ok()) << place << ": " << fd.error();
      ASSERT_TRUE(write_all(fd->get(), "ours").ok());
      EXPECT_TRUE(testing::is_plain_file(place)) << place;
      EXPECT_EQ(testing::read_file(place), "ours") << place;
    }
    EXPECT_EQ(testing::file_state(users / c.name), users_file);
    EXPECT_FALSE(fs::exists(fs::symlink_status(users / (std::string("new-") + c.name))));
    EXPECT_TRUE(fs::is_fifo(pipe));
  }
}

// A path reaches the system as a C string: one with a NUL inside must not
// become the shorter path before the NUL.
TEST(RegularFileTest, PathWithNulIsRefusedNeverCut) {
  const fs::path folder = testing::sandbox().home() / "files";
  testing::write_file(folder / "a", "the shorter name's file");
  const fs::path with_nul = (folder / "a").string() + std::string("\0b", 2);
  Result<std::string> read = read_regular_file(with_nul, kDocumentSizeCap);
  ASSERT_FALSE(read.ok()) << *read;
  EXPECT_EQ(read.error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(open_or_create_regular_file(with_nul, 0600).ok());

  // The writer replaces a link at its place: a cut path must not make it
  // remove a link that only the shorter name holds.
  const fs::path link = folder / "link";
  fs::create_symlink(folder / "a", link);
  const fs::path link_with_nul = link.string() + std::string("\0b", 2);
  for (const RegularFileWrite how : {RegularFileWrite::kAppend, RegularFileWrite::kReplaceContent}) {
    EXPECT_FALSE(open_regular_file_for_writing(link_with_nul, how).ok());
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::read_file(folder / "a"), "the shorter name's file");
}

// The creating opener (a database before its library opens it) makes a
// missing file with the mode asked, keeps a regular one, refuses the rest.
TEST(RegularFileTest, CreatingOpenerTakesOnlyRegularFiles) {
  const fs::path folder = folder_of_every_kind();

  ASSERT_TRUE(open_or_create_regular_file(folder / "new", 0600).ok());
  struct stat info {};
  ASSERT_EQ(::stat((folder / "new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_TRUE(open_or_create_regular_file(folder / "small", 0600).ok());
  EXPECT_EQ(testing::read_file(folder / "small"), "hello");
  for (const char* name : {"fifo", "link-to-fifo"}) {
    SCOPED_TRACE(name);
    Result<UniqueFd> fd = open_or_create_regular_file(folder / name, 0600);
    ASSERT_FALSE(fd.ok());
    EXPECT_EQ(fd.error(), "Invalid argument (os error 22)");
  }
  EXPECT_EQ(open_or_create_regular_file(folder / "sub", 0600).error(),
            "Is a directory (os error 21)");
}

// The open a library makes by name keeps regular files and folders; a FIFO
// (also through a link) or a device answers EINVAL at once.
TEST(RegularFileTest, LibraryOpenKeepsFilesAndFoldersOnly) {
  const fs::path folder = folder_of_every_kind();

  for (const char* name : {"small", "sub"}) {
    SCOPED_TRACE(name);
    const UniqueFd fd(open_regular_file_or_folder((folder / name).c_str(), O_RDONLY, 0));
    EXPECT_TRUE(fd);
  }
  const UniqueFd created(
      open_regular_file_or_folder((folder / "new").c_str(), O_RDWR | O_CREAT, 0600));
  EXPECT_TRUE(created);
  for (const fs::path& path : {folder / "fifo", folder / "link-to-fifo", fs::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    errno = 0;
    const UniqueFd fd(open_regular_file_or_folder(path.c_str(), O_RDONLY, 0));
    EXPECT_FALSE(fd);
    EXPECT_EQ(errno, EINVAL);
  }
}

}  // namespace
}  // namespace tovimera
