// The one rule for bundle URLs: the market downloads only from the maker's
// controlled mirror. Every URL that names a bundle (from the manifest, the
// environment or a ManagedBundleSpec) passes through here before it is trusted.
#ifndef TOVIMERA_MARKET_CONTROLLED_MIRROR_H_
#define TOVIMERA_MARKET_CONTROLLED_MIRROR_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// "http://<download host>:9999/downloads/tovimera-bundles", no trailing slash.
const std::string& controlled_mirror_base_url();

// Passes when `url`, compared byte for byte (no trimming, letter case kept),
// is the base itself or starts with the base and "/". Otherwise refused
// (kRefused) with "TOVIMERA only downloads bundles from <base>/; rejected <url>",
// the url's blanks and control bytes written %XX.
[[nodiscard]] Status require_controlled_mirror_url(std::string_view url);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_CONTROLLED_MIRROR_H_
