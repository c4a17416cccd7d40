/*
 * Decides what one managed app's bundle looks like on this PC, or makes sure a verified one exists
 * before an install. Inspection and assurance both pass first through settle_before_bundle_search,
 * which handles the official-package rule, a disabled app and a command override. They then go on
 * in their own order through a prepared bundle, an app installed outside the bundle folder, the
 * local package and the controlled mirror. A BundleDigestCache is threaded through only for status
 * rescans; every other path passes null so each digest is taken afresh. Each step either returns a
 * finished status or an error, or leaves the choice to the next step.
 */
#include "market/bundle_inspection.h"

#include <optional>

#include "market/app_catalogue.h"
#include "market/bundle_prepare.h"
#include "market/bundle_status_builders.h"
#include "market/controlled_mirror.h"
#include "market/installed_app.h"
#include "market/official_package.h"
#include "market/prepared_bundle_detection.h"
#include "market/verified_download.h"

namespace tovimera {
namespace {

using MaybeStatus = std::optional<ManagedAppBundleStatus>;

Error no_verified_bundle(const ManagedBundleSpec& spec) {
  return Error{ErrorCode::kNotFound,
               spec.display_name + " bundle is required but no verified bundle is installed"};
}

Result<ManagedAppBundleStatus> verified_bundle_with_override(InstallerOperations& operations,
                                                            const ManagedBundleSpec& spec,
                                                            std::vector<std::string> command,
                                                            BundleDigestCache* digests) {
  // Starts as "nothing found" without error, so both branches below write into one Result, and an
  // error from either is returned at the check after them.
  Result<MaybeStatus> found = MaybeStatus();
  if (spec.bundle_path) {
    Result<ManagedAppBundleStatus> prepared = prepare_bundle_from_path(spec, *spec.bundle_path);
    if (!prepared) return std::move(prepared).take_error();
    found = MaybeStatus(std::move(*prepared));
  } else {
    found = detect_prepared_bundle(operations, spec, digests);
    // Only an empty answer falls through to the mirror download; a detection error is kept and
    // returned as is.
    if (found && !found->has_value()) found = mirror_download_for_spec(spec);
  }
  if (!found) return std::move(found).take_error();
  if (!found->has_value()) return no_verified_bundle(spec);

  ManagedAppBundleStatus status = std::move(**found);
  // A bundle that is present but unverified is refused rather than launched under the user's
  // command.
  if (!status.verified) {
    return Error{ErrorCode::kRefused, "installed " + spec.display_name +
                                          " bundle is present but checksum is not verified"};
  }
  // The bundle fields from preparation or detection stay; only the command and the readiness flags
  // are overwritten.
  status.command = std::move(command);
  status.deployed = true;
  status.launch_ready = true;
  status.message = "using " + spec.display_name + " command override after verified bundle preparation";
  return status;
}

// The decisions inspection and assurance share: the official-package rule,
// a disabled app, a command override. Nothing when none of them settles it.
// `digests` (inspection only) may spare hashing an unchanged prepared bundle.
Result<MaybeStatus> settle_before_bundle_search(InstallerOperations& operations,
                                                ManagedBundleSpec& spec,
                                                BundleDigestCache* digests) {
  // Checked before the enabled flag, so even a disabled app breaking the official-package rule
  // gives an error.
  if (Status allowed = check_official_codex_package(spec); !allowed) {
    return std::move(allowed).take_error();
  }
  if (!spec.enabled) return MaybeStatus(disabled_bundle_status(std::move(spec)));
  if (!spec.command_override) return MaybeStatus();
  // Copied out first, because the call below moves `spec` and `command` in the same argument list,
  // whose evaluation order C++ leaves unspecified.
  std::vector<std::string> command = *spec.command_override;
  // An optional app's override is accepted without searching for or downloading any bundle.
  if (!spec.required) {
    return MaybeStatus(command_override_bundle_status(std::move(spec), std::move(command)));
  }
  Result<ManagedAppBundleStatus> verified =
      verified_bundle_with_override(operations, spec, std::move(command), digests);
  if (!verified) return std::move(verified).take_error();
  return MaybeStatus(std::move(*verified));
}

// An app the user installed without a bundle of ours.
MaybeStatus installed_app_status(const ManagedBundleSpec& spec) {
  if (spec.app_id == "dravik") return installed_dravik_app_status(spec);
  if (spec.app_id == "openclaw") return installed_openclaw_app_status(spec);
  if (spec.app_id == "hermes_agent") return installed_hermes_shim_status(spec);
  return std::nullopt;
}

Result<ManagedAppBundleStatus> inspect(InstallerOperations& operations, ManagedBundleSpec spec,
                                       BundleDigestCache* digests, AppDetection detection) {
  // `spec` is moved from only on the branches that return a status, so it is still whole here when
  // nothing was settled.
  Result<MaybeStatus> settled = settle_before_bundle_search(operations, spec, digests);
  if (!settled) return std::move(settled).take_error();
  if (settled->has_value()) return std::move(**settled);

  Result<MaybeStatus> prepared = detect_prepared_bundle(operations, spec, digests, detection);
  if (!prepared) return std::move(prepared).take_error();
  if (prepared->has_value()) return std::move(**prepared);
  // Reached only when no prepared bundle was found, so a prepared bundle always wins over an app
  // installed by the user.
  if (MaybeStatus installed = installed_app_status(spec)) return std::move(*installed);

  // Without both a URL and a digest, the mirror is never consulted. With both, a URL outside the
  // controlled mirror is an error, not a status.
  if (!spec.download_url || !spec.expected_sha256) return placeholder_bundle_status(std::move(spec));
  if (Status allowed = require_controlled_mirror_url(*spec.download_url); !allowed) {
    return std::move(allowed).take_error();
  }
  return mirror_available_bundle_status(std::move(spec));
}

}  // namespace

Result<ManagedAppBundleStatus> verified_bundle_with_command_override(
    InstallerOperations& operations, const ManagedBundleSpec& spec,
    std::vector<std::string> command) {
  return verified_bundle_with_override(operations, spec, std::move(command), nullptr);
}

Result<ManagedAppBundleStatus> inspect_bundle(InstallerOperations& operations,
                                              ManagedBundleSpec spec) {
  // kRequired detection, against kShownInStatus for the rescans below; that difference alone lets
  // a rescan keep a verified bundle whose app cannot be made ready.
  return inspect(operations, std::move(spec), nullptr, AppDetection::kRequired);
}

Result<ManagedAppBundleStatus> inspect_bundle_reusing_digests(InstallerOperations& operations,
                                                              ManagedBundleSpec spec,
                                                              BundleDigestCache& digests) {
  return inspect(operations, std::move(spec), &digests, AppDetection::kShownInStatus);
}

Result<ManagedAppBundleStatus> inspect_codex_bundle(InstallerOperations& operations) {
  return inspect_bundle(operations, codex_bundle_spec());
}

Result<ManagedAppBundleStatus> inspect_openclaw_bundle(InstallerOperations& operations) {
  return inspect_bundle(operations, openclaw_bundle_spec(/*enabled=*/false));
}

Result<ManagedAppBundleStatus> ensure_required_bundle(InstallerOperations& operations,
                                                      ManagedBundleSpec spec) {
  // An install goes on into the versioned folder: one it may never write
  // into is refused before anything else, as the market's install steps do.
  if (Result<InstallFolder> allowed = prepared_bundle_folder(spec); !allowed) {
    return std::move(allowed).take_error();
  }
  // Assurance comes before an install: every digest is taken afresh.
  Result<MaybeStatus> settled = settle_before_bundle_search(operations, spec, nullptr);
  if (!settled) return std::move(settled).take_error();
  if (settled->has_value()) return std::move(**settled);

  // A local package goes straight to preparation, even when an identical bundle is already
  // prepared.
  if (spec.bundle_path) return prepare_bundle_from_path(spec, *spec.bundle_path);
  Result<MaybeStatus> prepared = detect_prepared_bundle(operations, spec);
  if (!prepared) return std::move(prepared).take_error();
  if (prepared->has_value()) return std::move(**prepared);

  Result<MaybeStatus> downloaded = mirror_download_for_spec(spec);
  if (!downloaded) return std::move(downloaded).take_error();
  if (downloaded->has_value()) return std::move(**downloaded);
  // Reached only when neither detection nor the mirror produced a bundle.
  if (!spec.required) return placeholder_bundle_status(std::move(spec));
  return no_verified_bundle(spec);
}

}  // namespace tovimera
