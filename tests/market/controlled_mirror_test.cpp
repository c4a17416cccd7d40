/*
 * Tests the one mirror base that bundles are downloaded from and the URL check that guards each
 * fetch. The base itself or a path under it passes. Anything else is refused with kRefused and a
 * message that quotes the URL with unsafe bytes escaped.
 */
#include "market/controlled_mirror.h"

#include <gtest/gtest.h>

#include "build_settings.h"

namespace tovimera {
namespace {

TEST(ControlledMirrorTest, BaseIsTheDownloadHostOnPort9999) {
  EXPECT_EQ(controlled_mirror_base_url(),
            std::string("http://") + build_settings::kDownloadHost + ":9999/downloads/tovimera-bundles");
}

// Matching is by exact prefix with a slash boundary: base+"x" and base+"-evil" fail though they
// start with the base. Scheme and path case both count, so HTTP and TOVIMERA-bundles are refused.
TEST(ControlledMirrorTest, OnlyTheBaseOrWhatLiesBelowItPasses) {
  const std::string base = controlled_mirror_base_url();
  const std::string passing[] = {base, base + "/", base + "/codex/x64/a.msix", base + "//x"};
  for (const std::string& url : passing) {
    EXPECT_TRUE(require_controlled_mirror_url(url).ok()) << url;
  }
  // A refusal quotes the URL with its blanks and control bytes as %XX, so it
  // never carries a line break into a log or onto the page.
  const struct {
    // The NUL case is built with an explicit length of 18 so the bytes after the embedded NUL stay
    // in the string.
    std::string url, shown;
  } refused[] = {
      {base + "x", base + "x"},
      {base + "-evil/x", base + "-evil/x"},
      {" " + base + "/x", "%20" + base + "/x"},
      {base.substr(0, base.size() - 1), base.substr(0, base.size() - 1)},
      {"https" + base.substr(4) + "/x", "https" + base.substr(4) + "/x"},
      {"HTTP" + base.substr(4) + "/x", "HTTP" + base.substr(4) + "/x"},
      {"http://127.0.0.1:9999/downloads/TOVIMERA-bundles/x",
       "http://127.0.0.1:9999/downloads/TOVIMERA-bundles/x"},
      {"", ""},
      {"http://evil/x.exe\r\nX-Injected: 1", "http://evil/x.exe%0D%0AX-Injected:%201"},
      {std::string("http://evil/a\0\t\x7f b", 18), "http://evil/a%00%09%7F%20b"},
  };
  // Every refusal, the empty URL included, shares one message form ending in the quoted URL.
  for (const auto& [url, shown] : refused) {
    Status status = require_controlled_mirror_url(url);
    ASSERT_FALSE(status.ok()) << url;
    EXPECT_EQ(status.error(), "TOVIMERA only downloads bundles from " + base + "/; rejected " + shown);
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused);
  }
}

}  // namespace
}  // namespace tovimera
