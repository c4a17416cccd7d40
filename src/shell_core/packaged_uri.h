// Addresses of the packaged page: the `tovimera` scheme, host "app", and the
// asset key a request maps to.
#ifndef TOVIMERA_SHELL_CORE_PACKAGED_URI_H_
#define TOVIMERA_SHELL_CORE_PACKAGED_URI_H_

#include <optional>
#include <string>
#include <string_view>

namespace tovimera {

inline constexpr std::string_view kPackagedScheme = "tovimera";
inline constexpr std::string_view kMainPageUri = "tovimera://app/index.html";

// True when the address is served from the packaged assets (scheme
// `tovimera`, any letter case). Only such pages may issue commands.
bool is_packaged_uri(std::string_view uri);

// The asset key of a packaged address: its path ("/" becomes "/index.html"),
// without query or fragment. Absent for another scheme or host.
std::optional<std::string> packaged_asset_key(std::string_view uri);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_PACKAGED_URI_H_
