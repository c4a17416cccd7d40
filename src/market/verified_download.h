// Fetching a bundle from the controlled mirror so that only verified bytes
// ever take the bundle's place: the download lands under a temporary name of
// its own, is hashed, and replaces the target in one rename only when its
// digest is the expected one. A failed or wrong download leaves the earlier
// file as it was.
#ifndef TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_
#define TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_

#include <filesystem>
#include <optional>
#include <string>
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

// Where a ManagedBundleSpec's bundle comes from and what it must hash to, every part
// checked.
struct BundleDownload {
  std::string url;
  std::string expected_sha256;  // as configured
  InstallFile target;
};

// The ManagedBundleSpec's download URL (the caller has made sure there is one) under the
// URL rule and the downloader's own checks (parse_mirror_url), then "<display name> sha256 is required when download url is
// set" (kInvalidInput), the digest form check, and the download path (its
// folder created), each with its own text.
[[nodiscard]] Result<BundleDownload> checked_bundle_download(const ManagedBundleSpec& spec);

// `mirror_download` of the URL into a temporary sibling of the target, then
// the digest check, then the rename onto the target under the app's file
// lock. Errors: the downloader's text, the temporary file's read error,
// "<display name> download sha256 mismatch: expected <as configured>, got
// <computed>" (kRefused), or the rename's I/O error. The temporary file
// never outlives the call; a failed or wrong download leaves the target as
// it was.
[[nodiscard]] Status download_verified_bundle(const ManagedBundleSpec& spec,
                                              const BundleDownload& download,
                                              const MirrorProgress& progress = {},
                                              const MirrorDownloadSettings& settings = {});

// The ManagedBundleSpec's bundle fetched, verified and prepared: nothing
// when it has no download URL; an earlier verified download at the download path is
// prepared again without any request. The status reads "downloaded verified
// <display name> bundle from controlled mirror" with the URL as its source.
// Errors: those of checked_bundle_download, the download and the
// preparation, each with its own text.
[[nodiscard]] Result<std::optional<ManagedAppBundleStatus>> mirror_download_for_spec(
    const ManagedBundleSpec& spec, const MirrorDownloadSettings& settings = {});

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_VERIFIED_DOWNLOAD_H_
