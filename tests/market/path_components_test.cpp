#include "market/path_components.h"

#include <gtest/gtest.h>

#include "common/single_path_component.h"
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

TEST(PathComponentsTest, OneFileNameOrAClearError) {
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
