// The offline bundle manifest "bundle-manifest.json" as read: per app and
// processor architecture the bundle's version, its file beside the manifest,
// its SHA-256 and its mirror URL. The system only reads this file.
#ifndef TOVIMERA_MARKET_OFFLINE_MANIFEST_H_
#define TOVIMERA_MARKET_OFFLINE_MANIFEST_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/strict_json.h"

namespace tovimera {

// One app on one architecture. The three file names differ only in
// precedence (see local_file_name).
struct OfflineArchBundle {
  std::optional<std::string> executable;
  std::optional<std::string> installer;
  std::optional<std::string> archive;
  std::string sha256;  // required, passed on unchanged
  std::optional<std::string> url;

  // `executable`, else `installer`, else `archive`: a path relative to the
  // manifest's folder (an absolute one is used as it is).
  const std::optional<std::string>& local_file_name() const;
};

struct OfflineAppBundle {
  std::optional<std::string> version;
  std::optional<OfflineArchBundle> arm64;
  std::optional<OfflineArchBundle> x64;
};

struct OfflineBundleManifest {
  std::optional<OfflineAppBundle> codex;
  std::optional<OfflineAppBundle> openclaw;
  std::optional<OfflineAppBundle> claude_code;
  std::optional<OfflineAppBundle> hermes_agent;
  std::optional<OfflineAppBundle> dravik;

  // The record of one of the five app ids; nothing for any other text.
  const std::optional<OfflineAppBundle>* app(std::string_view app_id) const;
};

// Reads the manifest strictly: each record an object (unknown keys skipped,
// a listed key twice fails) or an array of its values by position, null and
// absence alike for optional values, `sha256` required. Errors end with
// " at line L column C"; the market drops them (a file that breaks these
// rules only counts as having no entry).
[[nodiscard]] Result<OfflineBundleManifest> read_offline_bundle_manifest(std::string_view text);

// Walks every string of `value` depth first, members in document order; the
// first string that starts with "http://" or "https://" and fails the
// controlled-mirror rule gives the rule's text + " in bundle-manifest.json at "
// + its JSON path (`path` for `value` itself, then ".key" and "[i]"). Nothing
// when every URL passes.
std::optional<std::string> check_manifest_urls(const StrictJsonValue& value, std::string_view path);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_OFFLINE_MANIFEST_H_
