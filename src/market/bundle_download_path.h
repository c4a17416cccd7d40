// Where a bundle's download is stored: the app's install folder, then
// ".downloads", then its version made safe as a file name, then the file name
// the URL ends in. Downloads land first under a temporary name beside it.
#ifndef TOVIMERA_MARKET_BUNDLE_DOWNLOAD_PATH_H_
#define TOVIMERA_MARKET_BUNDLE_DOWNLOAD_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "market/bundle_spec.h"

namespace tovimera {

// The folder inside an install folder that holds the app's downloads, one
// folder per version; the uninstall takes it as the system's own.
inline constexpr std::string_view kBundleDownloadsFolder = ".downloads";

// ASCII letters, digits, "-", "." and "_" kept; every other character,
// whatever its encoded length, becomes one "_".
std::string sanitize_file_name(std::string_view text);

// `install_dir`/.downloads/<sanitized version>/<file name>, its folder created
// once every folder on the way, and the versioned folder the download is
// prepared into, have passed the install-folder guard (else its refusal,
// nothing created). The file name is the URL's last "/"-separated segment,
// trimmed, unless that is empty, holds a backslash or "..", or is not one plain
// file name: then the ManagedBundleSpec's executable name. A version that stays
// "", "." or "..", or an executable name that is not one file name, is refused
// (kInvalidInput); a folder that cannot be made gives "failed to create
// <folder>: <io error text>".
[[nodiscard]] Result<InstallFile> bundle_download_path(const ManagedBundleSpec& spec,
                                                       std::string_view url);

// The name one download is written under before it is verified: the
// target's last extension replaced by "<unique token>.download" (no
// extension: appended), so two downloads of one target never share a
// temporary file, nor does a target that itself ends in ".download".
std::filesystem::path bundle_download_temp_path(const std::filesystem::path& target);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_DOWNLOAD_PATH_H_
