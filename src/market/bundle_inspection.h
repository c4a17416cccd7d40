// The state of one managed app's bundle on this PC (inspection) and, for the
// install commands, a verified bundle made sure of, prepared from the local
// package or fetched from the controlled mirror when need be (assurance).
// Both walk a fixed order of decisions over the app's ManagedBundleSpec and end in one
// status or one error text; nothing is cached between calls.
//
// Every operation takes the platform's installer operations: detection may
// ask for the Codex Store package and the Claude Code shim may reach the
// user PATH.
#ifndef TOVIMERA_MARKET_BUNDLE_INSPECTION_H_
#define TOVIMERA_MARKET_BUNDLE_INSPECTION_H_

#include <string>
#include <vector>

#include "common/result.h"
#include "market/bundle_digest_cache.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

// The official-package rule, then: disabled; a command override (for a
// required app only after a verified bundle was made sure of, which may
// download it); a prepared bundle; an app installed outside the bundle
// folder (Dravik, OpenClaw, Hermes Agent); the placeholder when the ManagedBundleSpec
// lacks a URL or digest; else available on the mirror. Reads a local package
// only through the command-override path.
[[nodiscard]] Result<ManagedAppBundleStatus> inspect_bundle(InstallerOperations& operations,
                                                            ManagedBundleSpec spec);

// inspect_bundle for the status rescans: a prepared bundle that has not
// changed since `digests` last hashed it is not hashed again. A verified
// bundle whose app cannot be made ready (its shim refused, for instance)
// keeps its card: it is shown as the verified bundle, the reason last in its
// message, where inspect_bundle fails with that reason.
[[nodiscard]] Result<ManagedAppBundleStatus> inspect_bundle_reusing_digests(
    InstallerOperations& operations, ManagedBundleSpec spec, BundleDigestCache& digests);

// inspect_bundle of the Codex ManagedBundleSpec, and of the OpenClaw ManagedBundleSpec as its own
// settings enable it.
[[nodiscard]] Result<ManagedAppBundleStatus> inspect_codex_bundle(InstallerOperations& operations);
[[nodiscard]] Result<ManagedAppBundleStatus> inspect_openclaw_bundle(
    InstallerOperations& operations);

// An install or versioned folder that the install-folder guard refuses gives
// its refusal first.
// Then the official-package rule, disabled and command override as inspection
// does; then the local package prepared afresh on every call, else a prepared
// bundle, else the download from the controlled mirror (blocking for the whole
// download). With none of them an optional app gets the placeholder and a
// required one fails with "<name> bundle is required but no verified bundle is
// installed". Installed-app detection outside the bundle folder plays no part
// here.
[[nodiscard]] Result<ManagedAppBundleStatus> ensure_required_bundle(
    InstallerOperations& operations, ManagedBundleSpec spec);

// A verified bundle (prepared from the local package, found prepared, or
// downloaded) launched by the user's own command: deployed and launch-ready,
// "using <name> command override after verified bundle preparation". A
// bundle that is not verified fails with "installed <name> bundle is present
// but checksum is not verified".
[[nodiscard]] Result<ManagedAppBundleStatus> verified_bundle_with_command_override(
    InstallerOperations& operations, const ManagedBundleSpec& spec,
    std::vector<std::string> command);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_INSPECTION_H_
