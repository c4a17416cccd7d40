/*
 * Tests for read_update_manifest, which parses manifest text into UpdateManifest with its modules.
 * The object form and a positional array form should read alike. The tests check that text values
 * come back unchanged, with optional members null when absent, via to_json_value's fixed key
 * order. They also pin down the exact error texts, which include line and column.
 */
#include "updates/update_manifest.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

// Sixty-four hex characters, the shape of a SHA-256 digest.
constexpr std::string_view kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Builds one module in object form with url "./a.zip" and required true.
std::string module_object(std::string_view name) {
  return "{\"name\":\"" + std::string(name) + "\",\"version\":\"1.0\",\"sha256\":\"" +
         std::string(kSha) + "\",\"url\":\"./a.zip\",\"required\":true}";
}

TEST(UpdateManifestReader, ObjectAndArrayFormsReadAlike) {
  const std::string module = module_object("proxy-core");
  // The array form lists the manifest members in the order version, released_at, modules,
  // min_shell_version, rollout_policy, signature. Each module is listed in the order name,
  // version, sha256, url, required.
  const std::string texts[] = {
      "{\"version\":\"0.2.0\",\"released_at\":\"today\",\"modules\":[" + module +
          "],\"signature\":\"sig\"}",
      // Optional members given as null, unknown members of any kind (repeated
      // too), another member order, white space and escapes.
      " {\n \"notes\": {\"a\": [1, 2]}, \"signature\":\"sig\", \"min_shell_version\": null,\r\n"
      "  \"modules\":[" + module + "], \"notes\": 3, \"rollout_policy\" : null,"
      " \"released_at\":\"to\\u0064ay\", \"version\":\"0.2.0\"}\n\n",
      "[\"0.2.0\",\"today\",[[\"proxy-core\",\"1.0\",\"" + std::string(kSha) +
          "\",\"./a.zip\",true]],null,null,\"sig\"]",
  };
  for (const std::string& text : texts) {
    Result<UpdateManifest> manifest = read_update_manifest(text);
    ASSERT_TRUE(manifest.ok()) << text << "\n" << manifest.error();
    // Output always uses this key order and writes absent optional members as null, so all three
    // inputs must dump to this exact text.
    EXPECT_EQ(manifest->to_json_value().dump(),
              "{\"version\":\"0.2.0\",\"released_at\":\"today\",\"modules\":[{\"name\":"
              "\"proxy-core\",\"version\":\"1.0\",\"sha256\":\"" + std::string(kSha) +
                  "\",\"url\":\"./a.zip\",\"required\":true}],\"min_shell_version\":null,"
                  "\"rollout_policy\":null,\"signature\":\"sig\"}")
        << text;
  }
}

TEST(UpdateManifestReader, KeepsTextsExactlyAsWritten) {
  // Values are kept without trimming or case folding, and an empty released_at is accepted.
  Result<UpdateManifest> manifest = read_update_manifest(
      "{\"version\":\" V1 \",\"released_at\":\"\",\"modules\":[],\"signature\":\" s \","
      "\"min_shell_version\":\"0.1\",\"rollout_policy\":\"Mandatory\"}");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, " V1 ");
  EXPECT_EQ(manifest->signature, " s ");
  EXPECT_TRUE(manifest->modules.empty());
  EXPECT_EQ(manifest->min_shell_version, "0.1");
  EXPECT_EQ(manifest->rollout_policy, "Mandatory");
  // The default policy text is "all", which is_mandatory_policy treats as not mandatory.
  EXPECT_EQ(default_rollout_policy(), "all");
}

TEST(UpdateManifestReader, ErrorTexts) {
  const std::string module = module_object("proxy-core");
  const std::string rest = ",\"released_at\":\"r\",\"signature\":\"s\"}";
  const std::string nested_126(126, '[');
  // The column is where the reader stopped. For {"released_at":"r","modules":[]} that is column
  // 32, the closing brace, where the missing version is noticed. A byte-order mark fails at column
  // 1, and array forms with 5 or 7 members fail on length or trailing text.
  const std::pair<std::string, std::string> cases[] = {
      {"{\"version\":\"1\",\"version\":\"2\"}", "duplicate field `version` at line 1 column 24"},
      {"{\"released_at\":\"r\",\"modules\":[]}", "missing field `version` at line 1 column 32"},
      {"{\"version\":\"1\",\"released_at\":\"r\",\"modules\":[]}",
       "missing field `signature` at line 1 column 46"},
      {"{\"version\":\"1\",\"modules\":[{\"name\":\"proxy-core\",\"required\":\"true\"}]" + rest,
       "invalid type: string \"true\", expected a boolean at line 1 column 64"},
      {"{\"version\":\"1\",\"modules\":[{\"name\":\"proxy-core\",\"version\":1}]" + rest,
       "invalid type: integer `1`, expected a string at line 1 column 58"},
      {"{\"version\":\"1\",\"modules\":{}" + rest,
       "invalid type: map, expected a sequence at line 1 column 25"},
      {"{\"version\":\"1\",\"modules\":[1]" + rest,
       "invalid type: integer `1`, expected struct UpdateModule at line 1 column 27"},
      {"{\"version\":\"1\",\"modules\":[[\"proxy-core\"]]" + rest,
       "invalid length 1, expected struct UpdateModule with 5 elements at line 1 column 40"},
      {"{\"version\":\"1\",\"modules\":[]" + rest + " {}", "trailing characters at line 1 column 64"},
      {"[\"1\",\"r\",[],null,null]",
       "invalid length 5, expected struct UpdateManifest with 6 elements at line 1 column 22"},
      {"[\"1\",\"r\",[],null,null,\"s\",7]", "trailing characters at line 1 column 27"},
      {"\"manifest\"", "invalid type: string \"manifest\", expected struct UpdateManifest at line 1 column 10"},
      {"\xEF\xBB\xBF{\"version\":\"1\",\"modules\":[]" + rest, "expected value at line 1 column 1"},
      {"{\"version\":\"1\",\n\"x\":" + nested_126 + "[" + "]", "recursion limit exceeded at line 2 column 131"},
      {"{\"version\":\"1\",\n\"modules\":[]", "EOF while parsing an object at line 2 column 12"},
  };
  for (const auto& [text, error] : cases) {
    Result<UpdateManifest> manifest = read_update_manifest(text);
    ASSERT_FALSE(manifest.ok()) << text;
    EXPECT_EQ(manifest.error(), error) << text;
  }
  // One level less is still read.
  const std::string deep = "{\"x\":" + nested_126 + std::string(126, ']') +
                           ",\"version\":\"1\",\"modules\":[]" + rest;
  EXPECT_TRUE(read_update_manifest(deep).ok()) << read_update_manifest(deep).error();
}

}  // namespace
}  // namespace tovimera
