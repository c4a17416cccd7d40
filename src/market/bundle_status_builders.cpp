/*
 * Builds a ManagedAppBundleStatus for each inspection outcome from a ManagedBundleSpec. Every
 * builder starts from bundle_status_from_spec, then fills only the source, command, flags and
 * message its state owns.
 */
#include "market/bundle_status_builders.h"

#include "common/paths.h"
#include "market/bundle_digest.h"

namespace tovimera {

namespace fs = std::filesystem;

ManagedAppBundleStatus bundle_status_from_spec(const ManagedBundleSpec& spec) {
  ManagedAppBundleStatus status;
  status.app_id = spec.app_id;
  status.display_name = spec.display_name;
  status.bundle_kind = std::string(bundle_kind_text(spec.bundle_kind));
  status.required = spec.required;
  status.enabled = spec.enabled;
  status.version = spec.version;
  status.install_dir = path_text(spec.install_dir);
  // The configured digest is copied as is; only prepared_bundle_status compares it with anything.
  status.expected_sha256 = spec.expected_sha256;
  return status;
}

ManagedAppBundleStatus disabled_bundle_status(ManagedBundleSpec spec) {
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  // Forced false even if the spec says enabled, so this status never shows the bundle as on.
  status.enabled = false;
  // When no local path is set, the download URL is shown, and it may be absent too.
  status.source_path = spec.bundle_path ? optional_path_text(spec.bundle_path) : spec.download_url;
  status.message = spec.display_name + " optional bundle is disabled";
  return status;
}

ManagedAppBundleStatus placeholder_bundle_status(ManagedBundleSpec spec) {
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  status.fallback = true;
  // Pings the local host without end, with output discarded, so a process keeps running in place
  // of the app.
  status.command = {"cmd", "/C", "ping -t 127.0.0.1 > NUL"};
  status.message = std::move(spec.unavailable_message);
  return status;
}

ManagedAppBundleStatus command_override_bundle_status(ManagedBundleSpec spec,
                                                      std::vector<std::string> command) {
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  status.source_path = optional_path_text(spec.bundle_path);
  // Judged before the command is moved into the status, since the moved-from vector is no longer
  // relied on.
  status.launch_ready = !command.empty();
  status.command = std::move(command);
  status.message = "using " + spec.display_name + " command override";
  return status;
}

ManagedAppBundleStatus prepared_bundle_status(const ManagedBundleSpec& spec,
                                              const fs::path& prepared_file,
                                              const std::optional<fs::path>& source,
                                              std::string actual_sha256, std::string message) {
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  status.executable_path = path_text(prepared_file);
  status.source_path = optional_path_text(source);
  // Without an expected digest the bundle is never verified, whatever it hashed to.
  status.verified =
      spec.expected_sha256 && sha256_text_matches(*spec.expected_sha256, actual_sha256);
  // Moved only after the comparison above has read it.
  status.actual_sha256 = std::move(actual_sha256);
  status.prepared = true;
  // Set for every kind, while deployed and launch_ready wait for the check below.
  status.installed = true;
  if (spec.bundle_kind == BundleKind::kExecutable && status.verified) {
    // For example, a prepared file /opt/x with run_args {"--quiet"} gives the command {"/opt/x",
    // "--quiet"}.
    status.command.push_back(*status.executable_path);
    status.command.insert(status.command.end(), spec.run_args.begin(), spec.run_args.end());
    status.deployed = true;
    status.launch_ready = true;
  }
  status.message = std::move(message);
  return status;
}

ManagedAppBundleStatus mirror_available_bundle_status(ManagedBundleSpec spec) {
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  // Only the download URL is shown as the source; bundle_path is not used in this state.
  status.source_path = std::move(spec.download_url);
  status.message = "controlled mirror bundle is available but not installed";
  return status;
}

}  // namespace tovimera
