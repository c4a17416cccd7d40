// The market build settings the test binaries link: two fixture packages
// pinned as the official Codex Store packages, and a built-in offline
// manifest folder that a test may set (none until then).
#ifndef TOVIMERA_TESTS_SUPPORT_MARKET_SETTINGS_H_
#define TOVIMERA_TESTS_SUPPORT_MARKET_SETTINGS_H_

#include <string>
#include <string_view>

namespace tovimera::testing {

inline constexpr std::string_view kOfficialCodexArm64PackageContent =
    "tovimera test official arm64 codex package\n";
inline constexpr std::string_view kOfficialCodexArm64PackageSha256 =
    "75e65f6ec0075f706cc4aa7b9e20f104389befff2a8be3f87c28d601b83a94af";
inline constexpr std::string_view kOfficialCodexX64PackageContent =
    "tovimera test official x64 codex package\n";
inline constexpr std::string_view kOfficialCodexX64PackageSha256 =
    "5a165450cfe21fd11c86efbb2222ad0b918b4e4bc5bf47a73d75ee1ea3fd1dab";

// What built_in_offline_bundles_dir() answers from now on.
void set_built_in_offline_bundles_dir(std::string folder);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_MARKET_SETTINGS_H_
