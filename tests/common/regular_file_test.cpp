#include "common/regular_file.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

TEST(RegularFileTest, ReadsOnlyRegularFilesWithinTheCap) {
  const fs::path folder = testing::sandbox().home() / "files";
  fs::create_directories(folder / "sub");
  testing::write_file(folder / "small", "hello");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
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

}  // namespace
}  // namespace tovimera
