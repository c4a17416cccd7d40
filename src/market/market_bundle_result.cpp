/*
 * Builds the market's answer for one bundle, either from its ManagedBundleSpec alone (disabled, or
 * ready to download from the mirror) or from a status. For a status whose installer is prepared
 * and verified, it attaches the install command built against the spec's own bundle path, not the
 * path the status names. It also supplies the error given when the spec has no mirror URL.
 */
#include "market/market_bundle_result.h"

#include "common/paths.h"
#include "market/installer_commands.h"

namespace tovimera {
namespace {

// The ManagedBundleSpec's prepared file path as text; a ManagedBundleSpec whose path is unsound
// still shows where it points.
std::string computed_executable_path(const ManagedBundleSpec& spec) {
  // install_dir / version / executable_name: a cache "C:/cache/codex", version "1.2" and
  // "Codex.msix" give "C:/cache/codex/1.2/Codex.msix", in path_text's form.
  return path_text(spec.install_dir / spec.version / spec.executable_name);
}

// Fields not set here (enabled, ready, reused_local_bundle, message, source_path, install_command)
// keep MarketBundleResult's defaults.
MarketBundleResult result_from_spec(const ManagedBundleSpec& spec) {
  MarketBundleResult result;
  result.app_id = spec.app_id;
  result.display_name = spec.display_name;
  result.version = spec.version;
  result.bundle_kind = std::string(bundle_kind_text(spec.bundle_kind));
  result.executable_path = computed_executable_path(spec);
  result.install_dir = path_text(spec.install_dir);
  result.download_url = spec.download_url;
  result.expected_sha256 = spec.expected_sha256;
  result.required = spec.required;
  return result;
}

// Same kinds that installer_command_for_bundle accepts, plus prepared and verified. A status
// failing these simply gets no command, while a disabled one passes here and then gets the
// "installer is disabled" error.
bool installs_through_command(const ManagedAppBundleStatus& status) {
  return (status.bundle_kind == "installer" || status.bundle_kind == "archive_installer") &&
         status.installed && status.verified;
}

// The installer is the prepared bundle file, also once the app's own
// detection has found the installed program: the status then names that
// program (a shim, the installed app), which installs nothing.
Result<InstallerCommand> prepared_bundle_installer(const ManagedBundleSpec& spec,
                                                   const ManagedAppBundleStatus& status) {
  // A copy, so the status keeps the program path it found for the result below.
  ManagedAppBundleStatus prepared = status;
  prepared.executable_path = computed_executable_path(spec);
  return installer_command_for_bundle(prepared);
}

}  // namespace

Result<MarketBundleResult> market_bundle_result_from_status(const ManagedBundleSpec& spec,
                                                            ManagedAppBundleStatus status,
                                                            bool reused_local_bundle) {
  MarketBundleResult result;
  // Runs before the moves below empty the status fields the command builder reads.
  if (installs_through_command(status)) {
    Result<InstallerCommand> installer = prepared_bundle_installer(spec, status);
    if (!installer) return std::move(installer).take_error();
    result.install_command = std::move(*installer);
  }
  result.app_id = std::move(status.app_id);
  result.display_name = std::move(status.display_name);
  result.version = std::move(status.version);
  result.bundle_kind = std::move(status.bundle_kind);
  result.executable_path = status.executable_path ? std::move(*status.executable_path)
                                                  : computed_executable_path(spec);
  result.install_dir = std::move(status.install_dir);
  // Taken from the spec, not the status.
  result.download_url = spec.download_url;
  result.expected_sha256 = std::move(status.expected_sha256);
  result.source_path = std::move(status.source_path);
  result.required = status.required;
  result.enabled = status.enabled;
  result.reused_local_bundle = reused_local_bundle;
  // Ready needs a deployed, launch-ready status with a command to run; a prepared installer alone
  // is not ready.
  result.ready = status.deployed && status.launch_ready && !status.command.empty();
  result.message = std::move(status.message);
  return result;
}

MarketBundleResult disabled_market_bundle_result(const ManagedBundleSpec& spec) {
  MarketBundleResult result = result_from_spec(spec);
  result.message = spec.display_name + " is disabled";
  return result;
}

MarketBundleResult ready_to_download_result(const ManagedBundleSpec& spec,
                                            std::optional<std::string> target) {
  MarketBundleResult result = result_from_spec(spec);
  result.enabled = true;
  result.source_path = std::move(target);
  result.message = "ready to download from controlled mirror";
  return result;
}

Error missing_mirror_url_error(const ManagedBundleSpec& spec) {
  // A required app gets this fixed text; any other app gets the spec's own unavailable message.
  if (spec.required) {
    return Error{ErrorCode::kNotFound, spec.display_name + " has no controlled mirror download URL"};
  }
  return Error{ErrorCode::kNotFound, spec.unavailable_message};
}

}  // namespace tovimera
