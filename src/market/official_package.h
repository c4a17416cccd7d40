// The rule that keeps every managed app's bundle on the controlled mirror and
// holds Codex to the one official full Store package: the channel named in
// its version, one of the digests pinned at build time, and a Store package
// file name. Inspection, assurance, the market steps and uninstall apply it
// before anything else.
#ifndef TOVIMERA_MARKET_OFFICIAL_PACKAGE_H_
#define TOVIMERA_MARKET_OFFICIAL_PACKAGE_H_

#include <optional>
#include <string>

#include "common/result.h"
#include "market/bundle_spec.h"

namespace tovimera {

// The first failing step gives the error: a refused offline manifest (its
// own text), a download URL off the mirror, then, for Codex while
// `official_package_required` holds, the version's channel, a missing
// digest, a digest that is not one of the pinned two, and a package name
// without a Store package suffix (letter case kept). Other apps pass after
// the URL rule.
[[nodiscard]] Status check_official_codex_package(const ManagedBundleSpec& spec);

// `given` when there is one; else the last name of the ManagedBundleSpec's bundle path
// when the path ends in a name that is valid UTF-8; else nothing.
std::optional<std::string> bundle_package_file_name(std::optional<std::string> given,
                                                    const ManagedBundleSpec& spec);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_OFFICIAL_PACKAGE_H_
