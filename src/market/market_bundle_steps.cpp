#include "market/market_bundle_steps.h"

#include <optional>
#include <string>

#include "common/paths.h"
#include "market/app_catalogue.h"
#include "market/bundle_deployment.h"
#include "market/bundle_download_path.h"
#include "market/bundle_prepare.h"
#include "market/official_package.h"
#include "market/prepared_bundle_detection.h"
#include "market/prepared_bundle_replacement.h"
#include "market/verified_download.h"
#include "market/windows_build_check.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// An install keeps what is verified on disk; an update fetches and swaps.
enum class Fetch { kReuseVerified, kFresh };

Status windows_build_allows(InstallerOperations& operations, const std::string& app_id) {
  if (app_id != "codex") return ok_status();
  if (std::optional<std::string> refusal = check_codex_windows_build(operations)) {
    return Error{ErrorCode::kRefused, std::move(*refusal)};
  }
  return ok_status();
}

// Steps 1 to 3 of every step but require_prepared_bundle, then the install
// folder: everything an install writes goes below it and uninstall clears
// it, so a folder the guarded removal refuses (the home folder, "/") is
// refused before anything is written there, with the guard's words. The
// folders below it are judged where they are written into.
Result<ManagedBundleSpec> step_spec(InstallerOperations& operations, std::string_view app_id) {
  const std::string id = normalize_app_id(app_id);
  if (Status allowed = windows_build_allows(operations, id); !allowed) {
    return std::move(allowed).take_error();
  }
  Result<ManagedBundleSpec> spec = market_bundle_spec(id, /*enabled=*/true);
  if (!spec) return spec;
  if (Result<InstallFolder> allowed = bundle_install_folder(*spec); !allowed) {
    return std::move(allowed).take_error();
  }
  return spec;
}

// The downloads go on only with a package the official-package rule allows.
Result<ManagedBundleSpec> official_step_spec(InstallerOperations& operations,
                                             std::string_view app_id) {
  Result<ManagedBundleSpec> spec = step_spec(operations, app_id);
  if (!spec) return spec;
  if (Status official = check_official_codex_package(*spec); !official) {
    return std::move(official).take_error();
  }
  return spec;
}

// A file at the prepared path that is not the expected bundle.
bool holds_unverified_prepared_file(const ManagedBundleSpec& spec) {
  Result<fs::path> path = prepared_file_path(spec);
  if (!path) return false;
  std::error_code error;
  const fs::file_status status = fs::status(*path, error);
  if (error || !fs::exists(status) || fs::is_directory(status)) return false;
  return !spec.expected_sha256 || !holds_verified_download(*path, *spec.expected_sha256);
}

// A prepared bundle worth reusing: present and verified. One whose digest
// fails counts as none, for a required app too (whose detection refuses
// it), so the step fetches it again rather than installing it or giving up.
Result<std::optional<ManagedAppBundleStatus>> verified_prepared_bundle(
    InstallerOperations& operations, const ManagedBundleSpec& spec) {
  Result<std::optional<ManagedAppBundleStatus>> found = detect_prepared_bundle(operations, spec);
  if (found && (!found->has_value() || (*found)->verified)) return found;
  if (found || holds_unverified_prepared_file(spec)) return std::optional<ManagedAppBundleStatus>();
  return found;
}

Result<ManagedAppBundleStatus> prepare(Fetch fetch, const ManagedBundleSpec& spec,
                                       const fs::path& source) {
  return fetch == Fetch::kFresh ? replace_prepared_bundle(spec, source)
                                : prepare_bundle_from_path(spec, source);
}

Result<MarketBundleResult> result_of(const ManagedBundleSpec& spec,
                                     Result<ManagedAppBundleStatus> status, bool reused) {
  if (!status) return std::move(status).take_error();
  return market_bundle_result_from_status(spec, std::move(*status), reused);
}

// From the local package on: the package, else the mirror.
Result<MarketBundleResult> fetch_bundle(Fetch fetch, const ManagedBundleSpec& spec,
                                        const MirrorProgress& progress,
                                        const MirrorDownloadSettings& settings) {
  if (spec.bundle_path) return result_of(spec, prepare(fetch, spec, *spec.bundle_path), true);
  if (!spec.download_url) return missing_mirror_url_error(spec);
  Result<BundleDownload> download = checked_bundle_download(spec);
  if (!download) return std::move(download).take_error();
  const bool reused = fetch == Fetch::kReuseVerified &&
                      holds_verified_download(download->target.path(), download->expected_sha256);
  if (!reused) {
    if (Status fetched = download_verified_bundle(spec, *download, progress, settings); !fetched) {
      return std::move(fetched).take_error();
    }
  }
  Result<ManagedAppBundleStatus> status = prepare(fetch, spec, download->target.path());
  if (status && reused) {
    status->message = "reused verified local " + spec.display_name + " installer without downloading";
  }
  return result_of(spec, std::move(status), reused);
}

// The verified prepared bundle, the app detection behind it as asked.
Result<ManagedAppBundleStatus> prepared_bundle(InstallerOperations& operations,
                                               std::string_view app_id, AppDetection detection) {
  Result<ManagedBundleSpec> spec = market_bundle_spec(normalize_app_id(app_id), /*enabled=*/true);
  if (!spec) return std::move(spec).take_error();
  Result<std::optional<ManagedAppBundleStatus>> found =
      detect_prepared_bundle(operations, *spec, nullptr, detection);
  if (!found) return std::move(found).take_error();
  if (!*found) {
    return Error{ErrorCode::kNotFound, spec->display_name + " installer is not prepared"};
  }
  if (!(*found)->verified) {
    return Error{ErrorCode::kRefused, "installed " + spec->display_name +
                                          " bundle is present but checksum is not verified"};
  }
  return std::move(**found);
}

}  // namespace

Result<MarketBundleResult> prepare_market_bundle(InstallerOperations& operations,
                                                 std::string_view app_id) {
  Result<ManagedBundleSpec> spec = step_spec(operations, app_id);
  if (!spec) return std::move(spec).take_error();
  return plan_market_bundle_download(operations, *spec);
}

Result<MarketBundleResult> plan_market_bundle_download(InstallerOperations& operations,
                                                       const ManagedBundleSpec& spec) {
  if (Status official = check_official_codex_package(spec); !official) {
    return std::move(official).take_error();
  }
  if (!spec.enabled) return disabled_market_bundle_result(spec);
  Result<std::optional<ManagedAppBundleStatus>> prepared = verified_prepared_bundle(operations, spec);
  if (!prepared) return std::move(prepared).take_error();
  if (*prepared) return market_bundle_result_from_status(spec, std::move(**prepared), true);
  if (!spec.download_url) return ready_to_download_result(spec, std::nullopt);
  Result<InstallFile> target = bundle_download_path(spec, *spec.download_url);
  if (!target) return std::move(target).take_error();
  return ready_to_download_result(spec, path_text(target->path()));
}

Result<MarketBundleResult> download_market_bundle(InstallerOperations& operations,
                                                  std::string_view app_id,
                                                  const MirrorProgress& progress,
                                                  const MirrorDownloadSettings& settings) {
  Result<ManagedBundleSpec> spec = official_step_spec(operations, app_id);
  if (!spec) return std::move(spec).take_error();
  if (!spec->enabled) return disabled_market_bundle_result(*spec);
  Result<std::optional<ManagedAppBundleStatus>> prepared = verified_prepared_bundle(operations, *spec);
  if (!prepared) return std::move(prepared).take_error();
  if (*prepared) return market_bundle_result_from_status(*spec, std::move(**prepared), true);
  return fetch_bundle(Fetch::kReuseVerified, *spec, progress, settings);
}

Result<MarketBundleResult> download_market_bundle_fresh(InstallerOperations& operations,
                                                        std::string_view app_id,
                                                        const MirrorProgress& progress,
                                                        const MirrorDownloadSettings& settings) {
  Result<ManagedBundleSpec> spec = official_step_spec(operations, app_id);
  if (!spec) return std::move(spec).take_error();
  if (!spec->enabled) return disabled_market_bundle_result(*spec);
  if (Status replaceable = check_replaceable_bundle_folder(*spec); !replaceable) {
    return std::move(replaceable).take_error();
  }
  return fetch_bundle(Fetch::kFresh, *spec, progress, settings);
}

Result<ManagedAppBundleStatus> require_prepared_bundle(InstallerOperations& operations,
                                                       std::string_view app_id) {
  return prepared_bundle(operations, app_id, AppDetection::kRequired);
}

Result<ManagedAppBundleStatus> install_market_bundle(InstallerOperations& operations,
                                                     std::string_view app_id) {
  const std::string id = normalize_app_id(app_id);
  if (Status allowed = windows_build_allows(operations, id); !allowed) {
    return std::move(allowed).take_error();
  }
  // The installer runs for the bundle as prepared, also over an installed
  // app (an update): deployment looks for the app once it has run.
  Result<ManagedAppBundleStatus> prepared = prepared_bundle(operations, id, AppDetection::kSkipped);
  if (!prepared) return prepared;
  return deploy_bundle(operations, std::move(*prepared));
}

}  // namespace tovimera
