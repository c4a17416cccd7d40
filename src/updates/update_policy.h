// Where update artifacts may come from: only the built-in update base on the
// maker's download host, local files, or paths relative to the manifest. The
// six module names a manifest may carry.
#ifndef TOVIMERA_UPDATES_UPDATE_POLICY_H_
#define TOVIMERA_UPDATES_UPDATE_POLICY_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "updates/manifest_origin.h"

namespace tovimera {

inline constexpr std::array<std::string_view, 6> kAllowedModules = {
    "vimera-shell", "proxy-core", "switch-core", "api-gateway-profile", "codex-bundle",
    "openclaw-bundle"};

// "http://<download host>:9999/downloads/tovimera-bundles/".
const std::string& update_base_url();

// True when the text begins with the whole update base, byte for byte.
bool is_under_update_base(std::string_view url);

// "TOVIMERA only downloads updates from <base>; rejected <url>", the url's
// blanks and control bytes written %XX.
std::string update_base_refusal(std::string_view url);

// Passes when the module url (trimmed) is a file URL, an http URL under the
// update base, or "./..." relative to the manifest's origin; a relative url
// of a fetched manifest must resolve under the update base too.
[[nodiscard]] Status check_artifact_url_policy(const ManifestOrigin& origin, std::string_view url);

// The artifact's URL or path: http and file URLs as they are, "./rest" of a
// fetched manifest resolved against its URL folder; anything else fails with
// "unsupported artifact url: <url>".
[[nodiscard]] Result<std::string> resolve_artifact_url(const ManifestOrigin& origin,
                                                       std::string_view url);

// The file on this disk a module url names, from the url as written: a file
// URL's path without any decoding, or "./rest" joined to a local origin's
// folder. Nothing for http URLs and for relative urls of a fetched manifest.
// A path holding NUL is refused (path_from_text).
[[nodiscard]] Result<std::optional<std::filesystem::path>> local_artifact_candidate(
    const ManifestOrigin& origin, std::string_view url);

// The reason given for a manifest that was not accepted and says no more.
std::string default_rejection_reason();

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_POLICY_H_
