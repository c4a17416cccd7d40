/*
 * Checks how a path string is split into components and which final component counts as a real
 * name. Then checks how a bundle's prepared file path is joined from its install folder, version
 * and file name. A version or file name that is not one plain name is refused with an error naming
 * the field and the value.
 */
#include "market/path_components.h"

#include <gtest/gtest.h>

#include "market/bundle_spec.h"

namespace tovimera {
namespace {

using Components = std::vector<std::string>;

TEST(PathComponentsTest, ComponentsAndLastName) {
  struct Case {
    std::string path;
    Components components;
    std::optional<std::string> last;
  };
  // Per the table, repeated and trailing separators and inner "." components disappear, while a
  // leading "/" or "." stays. There is no last name when the final component is "/", "." or "..".
  // A backslash is an ordinary character, so "dir/win\\name.exe" ends in "win\\name.exe".
  const Case cases[] = {
      {"", {}, std::nullopt},
      {"/", {"/"}, std::nullopt},
      {".", {"."}, std::nullopt},
      {"./a", {".", "a"}, "a"},
      {"a//b/./c/", {"a", "b", "c"}, "c"},
      {"/./a/.", {"/", "a"}, "a"},
      {"a/..", {"a", ".."}, std::nullopt},
      {"..", {".."}, std::nullopt},
      {"dir/win\\name.exe", {"dir", "win\\name.exe"}, "win\\name.exe"},
      {"..hidden", {"..hidden"}, "..hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_components(c.path), c.components);
    EXPECT_EQ(last_normal_component(c.path), c.last);
  }
}

TEST(PathComponentsTest, PreparedFilePathChecksVersionAndFileName) {
  ManagedBundleSpec spec;
  spec.display_name = "Hermes Agent";
  spec.install_dir = "/cache/hermes-agent-bundle";
  spec.version = "0.15.2";
  spec.executable_name = "hermes-agent-offline.zip";
  Result<std::filesystem::path> path = prepared_file_path(spec);
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, "/cache/hermes-agent-bundle/0.15.2/hermes-agent-offline.zip");

  spec.install_dir = "";
  EXPECT_EQ(prepared_file_path(spec).value(), "0.15.2/hermes-agent-offline.zip");

  spec.version = "..";
  EXPECT_EQ(prepared_file_path(spec).error(),
            "Hermes Agent bundle version must be a single file name; got \"..\"");
  spec.version = "0.15.2";
  spec.executable_name = "../../.bashrc";
  EXPECT_EQ(prepared_file_path(spec).error(),
            "Hermes Agent executable name must be a single file name; got \"../../.bashrc\"");
}

}  // namespace
}  // namespace tovimera
