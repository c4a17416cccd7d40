// The market settings configured at build time (TOVIMERA_OFFICIAL_CODEX_*_SHA256,
// TOVIMERA_BUILT_IN_BUNDLES_DIR).
#include "market/market_build_settings.h"

namespace tovimera {

std::string_view official_codex_arm64_package_sha256() {
  return TOVIMERA_OFFICIAL_CODEX_ARM64_SHA256;
}

std::string_view official_codex_x64_package_sha256() { return TOVIMERA_OFFICIAL_CODEX_X64_SHA256; }

std::string_view built_in_offline_bundles_dir() { return TOVIMERA_BUILT_IN_BUNDLES_DIR; }

}  // namespace tovimera
