#include "market/controlled_mirror.h"

#include <gtest/gtest.h>

#include "build_settings.h"

namespace tovimera {
namespace {

TEST(ControlledMirrorTest, BaseIsTheDownloadHostOnPort9999) {
  EXPECT_EQ(controlled_mirror_base_url(),
            std::string("http://") + build_settings::kDownloadHost + ":9999/downloads/tovimera-bundles");
}

TEST(ControlledMirrorTest, OnlyTheBaseOrWhatLiesBelowItPasses) {
  const std::string base = controlled_mirror_base_url();
  const std::string passing[] = {base, base + "/", base + "/codex/x64/a.msix", base + "//x"};
  for (const std::string& url : passing) {
    EXPECT_TRUE(require_controlled_mirror_url(url).ok()) << url;
  }
  const std::string refused[] = {
      base + "x",
      base + "-evil/x",
      " " + base + "/x",
      base.substr(0, base.size() - 1),
      "https" + base.substr(4) + "/x",
      "HTTP" + base.substr(4) + "/x",
      "http://127.0.0.1:9999/downloads/TOVIMERA-bundles/x",
      "",
  };
  for (const std::string& url : refused) {
    Status status = require_controlled_mirror_url(url);
    ASSERT_FALSE(status.ok()) << url;
    EXPECT_EQ(status.error(), "TOVIMERA only downloads bundles from " + base + "/; rejected " + url);
    EXPECT_EQ(status.error_code(), ErrorCode::kRefused);
  }
}

}  // namespace
}  // namespace tovimera
