#include "profiles/profile_rules.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

TEST(ReadJsonObjectFile, MissingFileOrFolderIsAnEmptyObject) {
  const fs::path path = sandbox().root() / "no" / "such" / "settings.json";
  Result<Json> read = read_json_object_file(path);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, Json::object());
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(ReadJsonObjectFile, KeepsMemberOrderAndNumberTexts) {
  const fs::path path = sandbox().root() / "order.json";
  write_file(path, R"({"b": 1, "a": {"z": 0, "y": 1e3}, "c": [12345678901234567890123, -0.50]})");
  Result<Json> read = read_json_object_file(path);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(json_wire_text(*read),
            R"({"b":1,"a":{"z":0,"y":1e3},"c":[12345678901234567890123,-0.50]})");
}

TEST(ReadJsonObjectFile, ErrorTexts) {
  const fs::path root = sandbox().root();
  write_file(root / "array.json", "[]");
  EXPECT_EQ(read_json_object_file(root / "array.json").error(),
            (root / "array.json").string() + " must be a JSON object");
  write_file(root / "null.json", "null");
  EXPECT_EQ(read_json_object_file(root / "null.json").error(),
            (root / "null.json").string() + " must be a JSON object");

  // Parse failures name the fault and its position, never the path.
  for (std::string_view text : {std::string_view(""), std::string_view("\xEF\xBB\xBF{}"),
                                std::string_view("{\"a\": }")}) {
    write_file(root / "bad.json", text);
    Result<Json> read = read_json_object_file(root / "bad.json");
    ASSERT_FALSE(read.ok()) << text;
    EXPECT_NE(read.error().find("line 1, column"), std::string::npos) << read.error();
    EXPECT_EQ(read.error().find(root.string()), std::string::npos) << read.error();
  }

  write_file(root / "latin1.json", "{\"a\": \"\xE9\"}");
  EXPECT_EQ(read_json_object_file(root / "latin1.json").error(),
            "failed to read " + (root / "latin1.json").string() +
                ": stream did not contain valid UTF-8");
  fs::create_directories(root / "folder.json");
  EXPECT_EQ(read_json_object_file(root / "folder.json").error(),
            "failed to read " + (root / "folder.json").string() +
                ": Is a directory (os error 21)");
}

TEST(JsonFileManagedByTovimera, OnlyTheExactTopLevelMarker) {
  struct Case {
    const char* content;  // nullptr: no file
    bool want;
  };
  const Case cases[] = {
      {R"({"managedBy": "tovimera", "x": 1})", true},
      {R"({"x": 1, "managedBy": "tovimera"})", true},
      {R"({"managedBy": "TOVIMERA"})", false},
      {R"({"managedBy": " tovimera"})", false},
      {R"({"managedBy": "user-custom"})", false},
      {R"({"managedBy": 1})", false},
      {R"({"nested": {"managedBy": "tovimera"}})", false},
      {R"([{"managedBy": "tovimera"}])", false},
      {"\xEF\xBB\xBF{\"managedBy\": \"tovimera\"}", false},
      {"{not json", false},
      {"", false},
      {nullptr, false},
  };
  const fs::path path = sandbox().root() / "profile.json";
  for (const Case& c : cases) {
    fs::remove(path);
    if (c.content) write_file(path, c.content);
    EXPECT_EQ(json_file_managed_by_tovimera(path), c.want) << (c.content ? c.content : "(none)");
  }
}

TEST(DravikHome, EnvironmentTable) {
  set_env("TOVIMERA_DRAVIK_HOME", "/opt/dravik ");
  EXPECT_EQ(dravik_home(), fs::path("/opt/dravik "));
  set_env("TOVIMERA_DRAVIK_HOME", "");
  EXPECT_EQ(dravik_home(), fs::path(""));

  unset_env("TOVIMERA_DRAVIK_HOME");
  set_env("HOME", "/h");
  EXPECT_EQ(dravik_home(), fs::path("/h/.tovimera/dravik"));
  unset_env("HOME");
  set_env("USERPROFILE", "/profile");
  EXPECT_EQ(dravik_home(), fs::path("/profile/.tovimera/dravik"));
  unset_env("USERPROFILE");
  EXPECT_EQ(dravik_home(), fs::path("./.tovimera/dravik"));
}

TEST(WriteMarketProfileJson, PrettyInInsertionOrderWithOneLineFeed) {
  const fs::path path = sandbox().root() / "p" / "profile.json";
  Json value = Json::object();
  value["managedBy"] = "tovimera";
  value["b"] = "模型";
  value["a"] = Json::array({1});
  ASSERT_TRUE(write_market_profile_json(path, value).ok());
  EXPECT_EQ(testing::read_file(path),
            "{\n  \"managedBy\": \"tovimera\",\n  \"b\": \"模型\",\n  \"a\": [\n    1\n  ]\n}\n");
  EXPECT_TRUE(json_file_managed_by_tovimera(path));
  ASSERT_TRUE(write_market_profile_text(path, "x").ok());
  EXPECT_EQ(testing::read_file(path), "x\n");
}

}  // namespace
}  // namespace tovimera
