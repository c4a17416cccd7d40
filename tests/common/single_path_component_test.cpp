#include "common/single_path_component.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

// A joined name never replaces or climbs out of the folder: an absolute name
// would otherwise become the whole path.
TEST(SinglePathComponent, JoinsOnlyOnePlainName) {
  const struct {
    std::filesystem::path folder;
    std::string_view name;
    std::filesystem::path joined;
  } joins[] = {
      {"/opt/app", "1.0", "/opt/app/1.0"},
      {"/opt/app/", " v1 ", "/opt/app/ v1 "},
      {"", "app.exe", "app.exe"},
  };
  for (const auto& c : joins) {
    Result<std::filesystem::path> joined =
        join_single_path_component(c.folder, "file name", c.name);
    ASSERT_TRUE(joined.ok()) << joined.error();
    EXPECT_EQ(*joined, c.joined);
  }
  for (const std::string_view name : {"/etc", "..", "a/b"}) {
    SCOPED_TRACE(name);
    Result<std::filesystem::path> refused =
        join_single_path_component("/opt/app", "file name", name);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), check_single_path_component("file name", name).error());
    EXPECT_EQ(refused.error_code(), ErrorCode::kInvalidInput);
  }
}

}  // namespace
}  // namespace tovimera
