/*
 * Builds the ManagedBundleSpec of each market app from its catalogue row. resolve_spec fills every
 * shared field from the row's environment variables, the offline manifest selection and the
 * caller's defaults. The three builders then set `enabled`, and for Codex `required` and the
 * official-package rule. market_bundle_spec sends an already normalised id to the right builder.
 * Each call reads the environment, the selection and the file system anew and keeps nothing, so
 * two calls can differ if any of them changed in between.
 */
#include "market/app_catalogue.h"

#include <optional>
#include <vector>

#include "build_settings.h"
#include "common/ascii_case.h"
#include "common/env.h"
#include "common/paths.h"
#include "common/text.h"
#include "market/app_candidates.h"
#include "market/offline_bundle.h"

namespace tovimera {

namespace fs = std::filesystem;

// These three rows have external linkage and are searched by market_bundle_spec's loop; the Codex
// and OpenClaw rows below stay local, each with its own builder.
const CatalogueRow kDravikRow = {
    "dravik", "Dravik", "TOVIMERA_DRAVIK", "VIMERA_DRAVIK_CMD", "dravik-bundle", "Dravik-Setup",
    BundleKind::kInstaller,
    "Dravik 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单"};
const CatalogueRow kClaudeCodeRow = {
    "claude_code", "Claude Code", "TOVIMERA_CLAUDE_CODE", "VIMERA_CLAUDE_CODE_CMD",
    "claude-code-bundle", "claude", BundleKind::kExecutable,
    "Claude Code 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单"};
const CatalogueRow kHermesAgentRow = {
    "hermes_agent", "Hermes Agent", "TOVIMERA_HERMES_AGENT", "VIMERA_HERMES_AGENT_CMD",
    "hermes-agent-bundle", "hermes-agent-offline", BundleKind::kArchiveInstaller,
    "Hermes Agent 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单"};

namespace {

const CatalogueRow kCodexRow = {
    "codex", "Codex", "TOVIMERA_CODEX", "VIMERA_CODEX_CMD", "codex-bundle",
    "codex-official-installer", BundleKind::kInstaller,
    "Codex official Microsoft Store installer is required; configure a verified offline Store "
    "package or controlled mirror"};
const CatalogueRow kOpenClawRow = {
    "openclaw", "OpenClaw", "TOVIMERA_OPENCLAW", "VIMERA_OPENCLAW_CMD", "openclaw-bundle",
    "openclaw-setup", BundleKind::kInstaller,
    "OpenClaw is optional; the install action prepares its verified bundle from the controlled "
    "mirror"};

constexpr std::string_view kCodexDefaultVersion = "official-msstore-9PLM9XGG6VKS";
constexpr std::string_view kPendingMirrorVersion = "pending-mirror";

// Example: kDravikRow with "_VERSION" gives "TOVIMERA_DRAVIK_VERSION".
std::string variable(const CatalogueRow& row, std::string_view suffix) {
  return std::string(row.env_prefix) + std::string(suffix);
}

// A text variable that is set wins over the selection's field, which wins
// over the default; each field on its own.
template <typename T>
std::optional<T> first_of(std::optional<T> from_env, std::optional<T> from_manifest) {
  if (from_env) return from_env;
  return from_manifest;
}

std::optional<fs::path> path_variable(const std::string& name) {
  if (std::optional<std::string> value = raw_env(name)) return fs::path(*value);
  return std::nullopt;
}

std::optional<std::vector<std::string>> split_variable(const std::string& name) {
  const std::optional<std::string> value = optional_env(name);
  if (!value) return std::nullopt;
  std::vector<std::string> pieces;
  // A value that yields no pieces gives an empty list rather than nullopt, so command_override can
  // be present yet empty.
  for (std::string_view piece : split_white_space(*value)) pieces.emplace_back(piece);
  return pieces;
}

// Every field but the enabling flags, resolved for `row`.
ManagedBundleSpec resolve_spec(const CatalogueRow& row, std::string_view default_version,
                               std::string_view default_file_name) {
  OfflineBundleSelection selection = find_offline_bundle(row.app_id);
  ManagedBundleSpec spec;
  spec.app_id = row.app_id;
  spec.display_name = row.display_name;
  spec.bundle_kind = row.kind;
  // Only the first source present counts: a set variable hides the manifest version even when the
  // manifest has one.
  spec.version = first_of(optional_env(variable(row, "_VERSION")), std::move(selection.version))
                     .value_or(std::string(default_version));
  // The install folder has no manifest source: a set variable, else the row's cache folder under
  // the data folder, for example "dravik-bundle".
  spec.install_dir = path_variable(variable(row, "_INSTALL_DIR"))
                         .value_or(bundle_cache_dir(row.cache_folder));
  spec.executable_name =
      first_of(optional_env(variable(row, "_EXECUTABLE_NAME")), std::move(selection.file_name))
          .value_or(std::string(default_file_name));
  // Bundle path, URL and sha256 get no default, so their absence stays visible to the builders and
  // the later steps.
  spec.bundle_path =
      first_of(path_variable(variable(row, "_BUNDLE_PATH")), std::move(selection.bundle_path));
  spec.download_url =
      first_of(optional_env(variable(row, "_BUNDLE_URL")), std::move(selection.url));
  spec.expected_sha256 =
      first_of(optional_env(variable(row, "_SHA256")), std::move(selection.sha256));
  spec.command_override = split_variable(std::string(row.command_variable));
  spec.run_args = split_variable(variable(row, "_RUN_ARGS")).value_or(std::vector<std::string>{});
  spec.unavailable_message = row.unavailable_message;
  // The selection's error is carried, not returned, so a refused manifest still yields a spec
  // built from variables and defaults.
  spec.manifest_error = std::move(selection.error);
  return spec;
}

// A prepared file only counts when its path is sound and names a file.
bool prepared_file_exists(const ManagedBundleSpec& spec) {
  // A spec whose prepared path cannot be formed counts as not prepared rather than as a failure.
  Result<fs::path> path = prepared_file_path(spec);
  if (!path) return false;
  std::error_code error;
  const fs::file_status status = fs::status(*path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

std::string default_file_name(const CatalogueRow& row) {
  // Example: Hermes Agent is an archive installer and gets "hermes-agent-offline.zip"; Dravik gets
  // "Dravik-Setup.exe" and Claude Code "claude.exe".
  const std::string_view extension = row.kind == BundleKind::kArchiveInstaller ? ".zip" : ".exe";
  return std::string(row.default_base_name) + std::string(extension);
}

}  // namespace

ManagedBundleSpec codex_bundle_spec() {
  ManagedBundleSpec spec = resolve_spec(
      kCodexRow, kCodexDefaultVersion, std::string(kCodexRow.default_base_name) + ".msixbundle");
  spec.required = true;
  spec.enabled = true;
  // The official package stays required unless this test variable is truthy.
  spec.official_package_required = !env_flag_truthy("TOVIMERA_TEST_ALLOW_NON_OFFICIAL_CODEX_BUNDLE");
  return spec;
}

ManagedBundleSpec openclaw_bundle_spec(bool enabled) {
  // The default version is the build's system version followed by "-0.1.0-dev".
  const std::string default_version = std::string(build_settings::kSystemVersion) + "-0.1.0-dev";
  ManagedBundleSpec spec =
      resolve_spec(kOpenClawRow, default_version, default_file_name(kOpenClawRow));
  // A bundle path or URL alone does not enable OpenClaw: it is optional, and
  // only the user's request, its switch, a prepared bundle or an installed
  // OpenClaw Desktop bring it in.
  spec.enabled = enabled || env_flag_truthy("TOVIMERA_ENABLE_OPENCLAW") ||
                 prepared_file_exists(spec) ||
                 first_existing_candidate(openclaw_app_candidates()).has_value();
  return spec;
}

ManagedBundleSpec generic_bundle_spec(const CatalogueRow& row, bool enabled) {
  ManagedBundleSpec spec = resolve_spec(row, kPendingMirrorVersion, default_file_name(row));
  // Unlike OpenClaw, a bundle path or URL alone enables these apps, including one that comes only
  // from the manifest selection.
  spec.enabled = env_flag_truthy(variable(row, "_ENABLED")) || spec.bundle_path.has_value() ||
                 enabled || prepared_file_exists(spec) || spec.download_url.has_value();
  return spec;
}

Result<ManagedBundleSpec> market_bundle_spec(std::string_view app_id, bool enabled) {
  // Ids are compared exactly, so "Codex" or "claude" fail here unless normalize_app_id ran first.
  if (app_id == "codex") return codex_bundle_spec();
  if (app_id == "openclaw") return openclaw_bundle_spec(enabled);
  for (const CatalogueRow* row : {&kDravikRow, &kClaudeCodeRow, &kHermesAgentRow}) {
    if (app_id == row->app_id) return generic_bundle_spec(*row, enabled);
  }
  return Error{ErrorCode::kInvalidInput, "unknown market app: " + std::string(app_id)};
}

std::string normalize_app_id(std::string_view app_id) {
  // Example: " Claude-Code " becomes "claude_code". An id without an alias only changes case and
  // dashes, so "Open-Claw" becomes "open_claw", which market_bundle_spec still rejects.
  std::string id = ascii_lowercase(trim_white_space(app_id));
  for (char& c : id) {
    if (c == '-') c = '_';
  }
  if (id == "claude" || id == "claudecode") return "claude_code";
  if (id == "hermes") return "hermes_agent";
  return id;
}

// The path is only joined, not created.
fs::path bundle_cache_dir(std::string_view folder) { return data_dir() / folder; }

}  // namespace tovimera
