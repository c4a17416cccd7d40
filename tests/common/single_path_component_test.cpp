/*
 * Tests the checks that a name coming from outside is exactly one path component. A boolean test
 * comes first. A checker then returns an invalid-input status naming the field and quoting the
 * name. A join adds a name to a folder only after that same check passes. Empty names, "." and
 * "..", any slash or backslash, a drive form such as "C:" and an embedded NUL are refused.
 */
#include "common/single_path_component.h"

#include <gtest/gtest.h>

#include <string>

namespace tovimera {
namespace {

TEST(SinglePathComponent, PlainPathComponents) {
  // Leading dots, a leading dash and surrounding spaces are all accepted; only the exact names "."
  // and ".." are refused.
  for (const std::string_view name : {"a.zip", "1.2.0", " v1 ", "-rf", "..a"}) {
    EXPECT_TRUE(is_plain_path_component(name)) << name;
  }
  // The NUL case needs an explicit length of 3; built from the literal alone, the view would stop
  // at the NUL.
  const std::string_view refused[] = {"", ".", "..", "a/b", "a\\b", "C:x", std::string_view("a\0b", 3)};
  for (const std::string_view name : refused) {
    EXPECT_FALSE(is_plain_path_component(name)) << name;
  }
}

TEST(SinglePathComponent, OneFileNameOrAClearError) {
  const std::string_view accepted[] = {"1.0", "official-msstore-9PLM9XGG6VKS", " spaced ", "..x",
                                       "claude.exe"};
  for (std::string_view name : accepted) {
    EXPECT_TRUE(check_single_path_component("Codex bundle version", name).ok()) << name;
  }
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"", R"("")"},
      {".", R"(".")"},
      {"..", R"("..")"},
      {"a/b", R"("a/b")"},
      {"/abs", R"("/abs")"},
      {"a\\b", R"("a\\b")"},
      {"C:", R"("C:")"},
      {std::string_view("a\0b", 3), R"("a\u0000b")"},
  };
  for (const auto& [name, shown] : refused) {
    SCOPED_TRACE(shown);
    Status status = check_single_path_component("Codex bundle version", name);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(),
              "Codex bundle version must be a single file name; got " + std::string(shown));
    EXPECT_EQ(status.error_code(), ErrorCode::kInvalidInput);
  }
}

// A joined name never replaces or climbs out of the folder: an absolute name
// would otherwise become the whole path.
TEST(SinglePathComponent, JoinsOnlyOnePlainName) {
  // A trailing slash on the folder adds no second slash, and an empty folder leaves the name
  // alone.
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
  // A refused join must carry exactly the checker's text and the same invalid-input code.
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
