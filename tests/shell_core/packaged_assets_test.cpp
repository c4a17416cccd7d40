#include "shell_core/packaged_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_core/packaged_uri.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

std::string source_file(const std::string& relative) {
  return testing::read_file(std::string(TOVIMERA_SOURCE_DIR) + "/" + relative);
}

TEST(PackagedAssets, HoldEveryUiFileByteForByte) {
  std::vector<std::string> keys;
  for (const EmbeddedFile& file : packaged_assets()) keys.emplace_back(file.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/tovimera-logo.png", "/index.html"}));
  for (const std::string& key : keys) {
    Result<std::string> content = read_embedded_file(packaged_assets(), key);
    ASSERT_TRUE(content.ok()) << content.error();
    EXPECT_EQ(*content, source_file("ui" + key)) << key;
  }
  Result<std::string> icon = read_embedded_file(app_icon_files(), "/32x32.png");
  ASSERT_TRUE(icon.ok()) << icon.error();
  EXPECT_EQ(*icon, source_file("icons/32x32.png"));
  // Stored compressed: the page is smaller in the program than on disk.
  for (const EmbeddedFile& file : packaged_assets()) {
    if (file.key == "/index.html") {
      EXPECT_LT(file.compressed_size, source_file("ui/index.html").size());
    }
  }
}

TEST(PackagedAssets, UnknownKeysAndDamagedStreamsFail) {
  Result<std::string> missing = read_embedded_file(packaged_assets(), "/../CMakeLists.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "asset not found: /../CMakeLists.txt");

  const EmbeddedFile page = packaged_assets()[1];
  std::vector<unsigned char> bytes(page.compressed, page.compressed + page.compressed_size);
  const std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
  bytes.push_back(0);
  const std::vector<unsigned char> garbage(64, 0xff);
  const std::pair<std::vector<unsigned char>, std::string_view> cases[] = {
      {truncated, "brotli: truncated stream"},
      {bytes, "brotli: data after the end of the stream"},
      {garbage, "brotli: PADDING_2"},  // the decoder's own name for the fault
  };
  for (const auto& [stream, refusal] : cases) {
    Result<std::string> decoded = brotli_decode(stream);
    ASSERT_FALSE(decoded.ok()) << refusal;
    EXPECT_EQ(decoded.error(), refusal);
  }
}

TEST(PackagedUri, MapsPackagedAddressesToAssetKeys) {
  struct Case {
    std::string uri;
    std::optional<std::string> key;
  };
  const std::vector<Case> cases = {
      {"tovimera://app/index.html", "/index.html"},
      {"TOVIMERA://APP/index.html", "/index.html"},
      {"tovimera://app/", "/index.html"},
      {"tovimera://app", "/index.html"},
      {"tovimera://app/assets/tovimera-logo.png?v=2#top", "/assets/tovimera-logo.png"},
      {"tovimera://app?x=1", "/index.html"},
      {"tovimera://other/index.html", std::nullopt},
      {"tovimera:index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"file:///index.html", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(packaged_asset_key(c.uri), c.key) << c.uri;
  EXPECT_TRUE(is_packaged_uri("tovimera://app/index.html"));
  EXPECT_FALSE(is_packaged_uri("http://127.0.0.1/"));
  EXPECT_FALSE(is_packaged_uri("data:text/html,tovimera://"));
  EXPECT_FALSE(is_packaged_uri("about:blank"));
  EXPECT_EQ(asset_mime_type("/index.html"), "text/html");
  EXPECT_EQ(asset_mime_type("/assets/tovimera-logo.png"), "image/png");
  EXPECT_EQ(asset_mime_type("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace tovimera
