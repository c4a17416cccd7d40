// Market settings fixed when the program is built: the digests that mark the
// official Codex Store packages and the folder of a shipped offline bundle
// manifest. They are defined outside the core library: the shipped program
// links the values configured at build time, the tests link fixture values.
// Nothing at run time can replace them.
#ifndef TOVIMERA_MARKET_MARKET_BUILD_SETTINGS_H_
#define TOVIMERA_MARKET_MARKET_BUILD_SETTINGS_H_

#include <string_view>

namespace tovimera {

// The two pinned official Codex Store package digests, each 64 lower-case
// hexadecimal digits, or empty when the build pins none (then no package
// counts as official). The first is the arm64 package's, the second the
// x64 package's.
std::string_view official_codex_arm64_package_sha256();
std::string_view official_codex_x64_package_sha256();

// The folder the offline bundle manifest search tries last; empty when the
// build keeps none.
std::string_view built_in_offline_bundles_dir();

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_BUILD_SETTINGS_H_
