// Choosing one app's offline bundle for this PC: find the manifest (a folder
// named by TOVIMERA_OFFLINE_BUNDLES_DIR, else the folders beside the program,
// else a folder fixed at build time), refuse it when any URL in it leaves the
// controlled mirror, and pick the app's entry for the host architecture. The
// file is found, read and checked anew on every call; nothing is cached.
#ifndef TOVIMERA_MARKET_OFFLINE_BUNDLE_H_
#define TOVIMERA_MARKET_OFFLINE_BUNDLE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/offline_manifest.h"

namespace tovimera {

inline constexpr std::string_view kOfflineManifestFileName = "bundle-manifest.json";

// The answer for one app. All fields absent is the empty selection: the app
// has no offline entry. When `error` is present (the manifest was refused)
// every other field is absent; when an entry was chosen, `sha256` is present.
struct OfflineBundleSelection {
  std::optional<std::string> version;
  // The last name of the entry's local file, as text.
  std::optional<std::string> file_name;
  // The manifest's folder joined with the local file, only when that file exists.
  std::optional<std::filesystem::path> bundle_path;
  std::optional<std::string> sha256;
  std::optional<std::string> url;
  std::optional<std::string> error;
};

// The selection for `app_id` (one of the five ids, exactly); never fails.
// A manifest that cannot be read (missing, not a regular file, not UTF-8) or
// that breaks the reading rules gives the empty selection; one that is not
// JSON or holds a refused URL gives `error`, and so does one over the
// document cap: "offline bundle manifest <path> is larger than 16777216
// bytes".
OfflineBundleSelection find_offline_bundle(std::string_view app_id);

// The folders searched when TOVIMERA_OFFLINE_BUNDLES_DIR is unset, in order:
// bundles/windows, resources/windows, resources/bundles/windows in the
// program's folder, the same three in its parent, then the build's folder.
std::vector<std::filesystem::path> offline_manifest_search_folders();

// The primary entry when present, else the fallback, else nothing.
std::optional<OfflineArchBundle> arch_entry_or_fallback(
    const std::optional<OfflineArchBundle>& primary,
    const std::optional<OfflineArchBundle>& fallback);

// `path` when it names something that exists and is not a folder.
std::optional<std::filesystem::path> keep_existing_path(std::optional<std::filesystem::path> path);

// The entry's `url` unchanged when it has one; else, when
// TOVIMERA_BUNDLE_MIRROR_BASE is set, the base without trailing "/", one "/",
// and the local file name (else the built-in mirror path of the app on this
// architecture) without leading "/". Nothing without base or path. The result
// is not checked here; whoever fetches it applies the controlled-mirror rule.
std::optional<std::string> default_mirror_url(const std::optional<std::string>& url,
                                              const std::optional<std::string>& local_file_name,
                                              std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_OFFLINE_BUNDLE_H_
