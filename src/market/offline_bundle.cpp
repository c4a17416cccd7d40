#include "market/offline_bundle.h"

#include "common/env.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "market/executable_dir.h"
#include "market/host_arch.h"
#include "market/market_build_settings.h"
#include "market/path_components.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// Where each app's bundle lies on the controlled mirror when the manifest
// entry names neither a URL nor a local file; empty means no default.
struct DefaultMirrorPath {
  std::string_view app_id;
  std::string_view x64;
  std::string_view arm64;
};

constexpr DefaultMirrorPath kDefaultMirrorPaths[] = {
    {"codex", "codex/official-msstore-9PLM9XGG6VKS-26.616.10790.0/x64/codex-official-store.msix",
     "codex/official-msstore-9PLM9XGG6VKS-26.616.10790.0/arm64/codex-official-store.msix"},
    {"openclaw", "openclaw/v0.7.0+openclaw.2026.4.2/OpenClaw-Setup-0.7.0+openclaw.2026.4.2.exe",
     "openclaw/v0.7.0+openclaw.2026.4.2/OpenClaw-Setup-0.7.0+openclaw.2026.4.2.exe"},
    {"claude_code", "claude-code/2.1.177/win32-x64/claude.exe",
     "claude-code/2.1.177/win32-arm64/claude.exe"},
    {"hermes_agent", "hermes-agent/0.15.2/win32-x64/hermes-agent-offline.zip", ""},
    {"dravik", "dravik/0.3.3/win32-x64/Dravik-Setup-0.3.3-windows-x64.exe",
     "dravik/0.3.3/win32-arm64/Dravik-Setup-0.3.3-windows-arm64.exe"},
};

std::string_view default_mirror_path(std::string_view app_id) {
  for (const DefaultMirrorPath& row : kDefaultMirrorPaths) {
    if (row.app_id == app_id) return host_arch() == "arm64" ? row.arm64 : row.x64;
  }
  return {};
}

bool names_existing_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// The folder that holds the manifest to read; nothing when no search folder
// has one. A folder named by the variable ends the search whether or not it
// holds the file: a manifest beside the program must never override it.
std::optional<fs::path> manifest_folder() {
  if (std::optional<std::string> named = raw_env("TOVIMERA_OFFLINE_BUNDLES_DIR")) return fs::path(*named);
  for (const fs::path& folder : offline_manifest_search_folders()) {
    if (names_existing_file(folder / kOfflineManifestFileName)) return folder;
  }
  return std::nullopt;
}

// Only the Codex and OpenClaw x64 packages also serve arm64 PCs; the other
// apps need a package built for arm64.
std::optional<OfflineArchBundle> entry_for_host(std::string_view app_id,
                                                const OfflineAppBundle& app) {
  if (host_arch() != "arm64") return app.x64;
  if (app_id == "codex" || app_id == "openclaw") return arch_entry_or_fallback(app.arm64, app.x64);
  return app.arm64;
}

OfflineBundleSelection refused(std::string error) {
  OfflineBundleSelection selection;
  selection.error = std::move(error);
  return selection;
}

}  // namespace

std::vector<fs::path> offline_manifest_search_folders() {
  std::vector<fs::path> folders;
  if (std::optional<fs::path> program = executable_dir()) {
    for (const fs::path& base : {*program, *program / ".."}) {
      folders.push_back(base / "bundles" / "windows");
      folders.push_back(base / "resources" / "windows");
      folders.push_back(base / "resources" / "bundles" / "windows");
    }
  }
  if (std::string_view built_in = built_in_offline_bundles_dir(); !built_in.empty()) {
    folders.emplace_back(built_in);
  }
  return folders;
}

OfflineBundleSelection find_offline_bundle(std::string_view app_id) {
  const std::optional<fs::path> folder = manifest_folder();
  if (!folder) return {};
  const fs::path manifest_path = *folder / kOfflineManifestFileName;
  Result<std::string> text = read_regular_file(manifest_path, kDocumentSizeCap);
  // A manifest that is there but too large to read must not look like no
  // manifest at all: the user would only see the apps it offers disabled.
  if (!text && text.error_code() == ErrorCode::kRefused) {
    return refused("offline bundle manifest " + path_text(manifest_path) + " is larger than " +
                   std::to_string(kDocumentSizeCap) + " bytes");
  }
  if (!text || !is_valid_utf8(*text)) return {};

  Result<StrictJsonValue> document = parse_strict_json(*text);
  if (!document) return refused(document.error());
  if (std::optional<std::string> refusal = check_manifest_urls(*document, "$")) {
    return refused(std::move(*refusal));
  }

  // A file that breaks the reading rules counts as having no entry; its
  // reader error is of no use to the user.
  Result<OfflineBundleManifest> manifest = read_offline_bundle_manifest(*text);
  if (!manifest) return {};
  const std::optional<OfflineAppBundle>* app = manifest->app(app_id);
  if (app == nullptr || !app->has_value()) return {};
  std::optional<OfflineArchBundle> entry = entry_for_host(app_id, **app);
  if (!entry) return {};

  const std::optional<std::string>& local_file = entry->local_file_name();
  OfflineBundleSelection selection;
  selection.version = (*app)->version;
  if (local_file) {
    selection.file_name = last_normal_component(*local_file);
    selection.bundle_path = keep_existing_path(*folder / *local_file);
  }
  selection.sha256 = entry->sha256;
  selection.url = default_mirror_url(entry->url, local_file, app_id);
  return selection;
}

std::optional<OfflineArchBundle> arch_entry_or_fallback(
    const std::optional<OfflineArchBundle>& primary,
    const std::optional<OfflineArchBundle>& fallback) {
  if (primary) return primary;
  return fallback;
}

std::optional<fs::path> keep_existing_path(std::optional<fs::path> path) {
  if (path && names_existing_file(*path)) return path;
  return std::nullopt;
}

std::optional<std::string> default_mirror_url(const std::optional<std::string>& url,
                                              const std::optional<std::string>& local_file_name,
                                              std::string_view app_id) {
  if (url) return url;
  const std::optional<std::string> base = optional_env("TOVIMERA_BUNDLE_MIRROR_BASE");
  if (!base) return std::nullopt;
  std::string_view relative = local_file_name ? std::string_view(*local_file_name)
                                              : default_mirror_path(app_id);
  if (relative.empty() && !local_file_name) return std::nullopt;

  std::string_view trimmed_base = *base;
  while (trimmed_base.ends_with('/')) trimmed_base.remove_suffix(1);
  while (relative.starts_with('/')) relative.remove_prefix(1);
  return std::string(trimmed_base) + "/" + std::string(relative);
}

}  // namespace tovimera
