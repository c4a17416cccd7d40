#include "market/market_build_settings.h"

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "support/market_settings.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

// Later tests stand in the fixture packages for the official ones: their
// contents must hash to the digests the test binaries pin.
TEST(MarketBuildSettingsTest, TestBinariesPinTheFixturePackages) {
  const std::filesystem::path folder = testing::sandbox().root();
  testing::write_file(folder / "arm64.msix", testing::kOfficialCodexArm64PackageContent);
  testing::write_file(folder / "x64.msix", testing::kOfficialCodexX64PackageContent);
  EXPECT_EQ(sha256_file_hex(folder / "arm64.msix").value(), official_codex_arm64_package_sha256());
  EXPECT_EQ(sha256_file_hex(folder / "x64.msix").value(), official_codex_x64_package_sha256());
  EXPECT_EQ(built_in_offline_bundles_dir(), "");
}

}  // namespace
}  // namespace tovimera
