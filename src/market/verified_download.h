// Fetching a bundle from the controlled mirror so that only verified bytes
// ever take the bundle's place: the download lands under a temporary name of
// its own, is hashed, and replaces the target in one rename only when its
// digest is the expected one. A failed or wrong download leaves the earlier
// file as it was.
#ifndef TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_
#define TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_

#include <filesystem>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "market/mirror_download.h"

namespace tovimera {

// A regular file at `path` whose digest is `expected_sha256`: an earlier
// download that can be used without asking the mirror again. A file that
// cannot be read is not one.
bool holds_verified_download(const std::filesystem::path& path, std::string_view expected_sha256);

// `mirror_download` of `url` into a temporary sibling of `target`, then the
// digest check, then the rename onto `target`. Errors: the downloader's text,
// the temporary file's read error, "<display name> download sha256 mismatch:
// expected <as configured>, got <computed>" (kRefused), or the rename's I/O
// error. The temporary file never outlives the call.
[[nodiscard]] Status download_verified_bundle(std::string_view url,
                                              const std::filesystem::path& target,
                                              std::string_view expected_sha256,
                                              std::string_view display_name,
                                              const MirrorProgress& progress = {},
                                              const MirrorDownloadSettings& settings = {});

// The spec's bundle fetched, verified and prepared: nothing when the spec has
// no download URL; an earlier verified download at the download path is
// prepared again without any request. The status reads "downloaded verified
// <display name> bundle from controlled mirror" with the URL as its source.
// Errors: the URL rule, "<display name> sha256 is required when download url
// is set", the digest form check, the download path, the download and the
// preparation, each with its own text.
[[nodiscard]] Result<std::optional<ManagedAppBundleStatus>> mirror_download_for_spec(
    const ManagedBundleSpec& spec, const MirrorDownloadSettings& settings = {});

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_
