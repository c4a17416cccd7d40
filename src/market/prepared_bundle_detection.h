// Finding a bundle that an earlier install prepared in the app's install
// folder: its digest is checked again on every call, and only a verified
// bundle leads on to the app itself (the Codex Store app, the Dravik or
// OpenClaw program, the Hermes Agent shim, the Claude Code shim).
#ifndef TOVIMERA_MARKET_PREPARED_BUNDLE_DETECTION_H_
#define TOVIMERA_MARKET_PREPARED_BUNDLE_DETECTION_H_

#include <optional>

#include "common/result.h"
#include "market/bundle_digest_cache.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

// What becomes of the app's own detection behind a verified bundle.
enum class AppDetection {
  // It runs; its failure is the error.
  kRequired,
  // It runs; its failure becomes the last piece of the status's message,
  // the status otherwise that of the verified bundle, so that a status shows
  // the app with the reason rather than leaving it out.
  kShownInStatus,
  // It does not run: the bundle as prepared, whose installer the caller is
  // about to run and which is looked for afterwards.
  kSkipped,
};

// Nothing when no file (of any kind but a folder) lies at the prepared path.
// Otherwise the file is hashed (a file that is not regular gives its read
// error) and compared with the expected digest: a required app whose file
// does not match, or that has no digest, fails with "installed <name> bundle
// is present but checksum is not verified"; an optional one is reported
// prepared and installed but unverified ("using prepared <name> bundle
// without checksum verification") and nothing more is looked for. A verified
// bundle reads "using verified prepared <name> bundle" and then, by app,
// adopts the installed Codex Store app, the deployed program or shim found
// by detection, or writes the Claude Code shim; their errors are handled as
// `detection` says, except that a Codex launch command that cannot be built
// leaves the status as it was. With `digests` the file's digest may come from
// that cache (a status rescan); without, the file is always hashed.
[[nodiscard]] Result<std::optional<ManagedAppBundleStatus>> detect_prepared_bundle(
    InstallerOperations& operations, const ManagedBundleSpec& spec,
    BundleDigestCache* digests = nullptr, AppDetection detection = AppDetection::kRequired);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_PREPARED_BUNDLE_DETECTION_H_
