// The bundle steps that an install or update task runs on its worker thread,
// one after another: what is there and what would be fetched (prepare), the
// download of an install (reusing what is verified on disk) or of an update
// (always fetched again, then swapped in whole), the prepared bundle the
// task goes on with, and its deployment. Each step builds the app's ManagedBundleSpec
// afresh and answers with one record or one error text.
//
// Nothing unverified is ever reused or reported ready: a prepared file whose
// digest fails is fetched again, or the step fails when there is nothing to
// fetch it from.
#ifndef TOVIMERA_MARKET_MARKET_BUNDLE_STEPS_H_
#define TOVIMERA_MARKET_MARKET_BUNDLE_STEPS_H_

#include <string_view>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "market/market_bundle_result.h"
#include "market/mirror_download.h"
#include "platform/installer_operations.h"

namespace tovimera {

// The steps below but require_prepared_bundle start alike: the id is
// normalised; for "codex" the Windows build check runs first and its refusal
// is the error (kRefused) before anything else happens; then the app's ManagedBundleSpec
// is built with the user's request as enabled (the unknown-app error).

// The ManagedBundleSpec's plan without downloading anything.
[[nodiscard]] Result<MarketBundleResult> prepare_market_bundle(InstallerOperations& operations,
                                                               std::string_view app_id);

// The official-package rule; a disabled ManagedBundleSpec's result; a verified prepared
// bundle (reused, and ready when its app is deployed); else "ready to
// download from controlled mirror" with the download target (its folder
// created) when there is a URL.
[[nodiscard]] Result<MarketBundleResult> plan_market_bundle_download(
    InstallerOperations& operations, const ManagedBundleSpec& spec);

// The install's download: after the official-package rule, a verified
// prepared bundle is reused; else the local package is prepared; else the
// URL is required (missing_mirror_url_error), checked, and a verified file
// already at the download target is prepared without a request ("reused
// verified local <name> installer without downloading"); else the bundle is
// downloaded with `progress`, verified and prepared.
[[nodiscard]] Result<MarketBundleResult> download_market_bundle(
    InstallerOperations& operations, std::string_view app_id, const MirrorProgress& progress,
    const MirrorDownloadSettings& settings = {});

// The update's download: as the install's, but no prepared bundle or earlier
// download is ever reused. The versioned folder must be replaceable before
// anything is fetched; the new bundle is prepared beside it and swapped in
// only once verified, so a failed update leaves the old one working.
[[nodiscard]] Result<MarketBundleResult> download_market_bundle_fresh(
    InstallerOperations& operations, std::string_view app_id, const MirrorProgress& progress,
    const MirrorDownloadSettings& settings = {});

// The verified prepared bundle of the app (no build or official check):
// "<name> installer is not prepared" (kNotFound) when there is none, and
// "installed <name> bundle is present but checksum is not verified"
// (kRefused) when its digest fails.
[[nodiscard]] Result<ManagedAppBundleStatus> require_prepared_bundle(
    InstallerOperations& operations, std::string_view app_id);

// The build check, then deploy_bundle of the prepared bundle.
[[nodiscard]] Result<ManagedAppBundleStatus> install_market_bundle(InstallerOperations& operations,
                                                                   std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_BUNDLE_STEPS_H_
