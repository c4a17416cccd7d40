// The five states an inspection of a bundle can end in, each turned into a
// ManagedAppBundleStatus from the app's ManagedBundleSpec. Every builder copies the app's
// identity (id, name, kind, version, install folder, required, enabled and
// the expected digest as configured) and sets the rest as its state says.
// None of them fails.
#ifndef TOVIMERA_MARKET_BUNDLE_STATUS_BUILDERS_H_
#define TOVIMERA_MARKET_BUNDLE_STATUS_BUILDERS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// The app's identity from the ManagedBundleSpec, every flag false and nothing found yet:
// the common start of every status built from a ManagedBundleSpec.
ManagedAppBundleStatus bundle_status_from_spec(const ManagedBundleSpec& spec);

// Not enabled: nothing is prepared or runs; the source shown is the local
// bundle path, else the download URL.
ManagedAppBundleStatus disabled_bundle_status(ManagedBundleSpec spec);

// Nothing to install: the keep-alive command stands in for the app
// (`fallback`), with the ManagedBundleSpec's unavailable message.
ManagedAppBundleStatus placeholder_bundle_status(ManagedBundleSpec spec);

// The user's own command runs the app; launch-ready when it is not empty.
ManagedAppBundleStatus command_override_bundle_status(ManagedBundleSpec spec,
                                                      std::vector<std::string> command);

// A bundle file lies prepared at `prepared_file` and hashed to
// `actual_sha256`; verified when that equals the expected digest. Only a
// verified "executable" bundle is deployed and launch-ready, with the
// prepared file and the run arguments as its command: downloaded code whose
// digest is missing or wrong is never offered as launchable. Other kinds
// wait for detection to find the installed app.
ManagedAppBundleStatus prepared_bundle_status(const ManagedBundleSpec& spec,
                                              const std::filesystem::path& prepared_file,
                                              const std::optional<std::filesystem::path>& source,
                                              std::string actual_sha256, std::string message);

// The controlled mirror holds the bundle; nothing is here yet.
ManagedAppBundleStatus mirror_available_bundle_status(ManagedBundleSpec spec);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_STATUS_BUILDERS_H_
