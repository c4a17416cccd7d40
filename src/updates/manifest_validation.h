// Whether a manifest can be trusted and what its modules point to: fixed
// structural checks, the artifact URL policy, hashing of artifacts already on
// the local disk, and only then the signature. A malformed manifest is an
// error; a well-formed one always gives a result, accepted exactly when its
// signature verifies.
#ifndef TOVIMERA_UPDATES_MANIFEST_VALIDATION_H_
#define TOVIMERA_UPDATES_MANIFEST_VALIDATION_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "updates/manifest_origin.h"
#include "updates/update_manifest.h"
#include "updates/update_results.h"

namespace tovimera {

// `origin` is where the manifest came from. `signing_key` is the Base64
// public key the signature must verify with.
[[nodiscard]] Result<UpdateCheckResult> validate_manifest(const UpdateManifest& manifest,
                                                          const ManifestOrigin& origin,
                                                          std::string_view signing_key);

// Reads the manifest text, then validates it.
[[nodiscard]] Result<UpdateCheckResult> parse_manifest(std::string_view text,
                                                       const ManifestOrigin& origin,
                                                       std::string_view signing_key);

// The text of a local manifest file: a regular file of at most 16 MiB, like
// a remote one, opened without blocking, and valid UTF-8. Errors: the
// io_error_text alone, "stream did not contain valid UTF-8".
[[nodiscard]] Result<std::string> read_local_manifest_text(const std::filesystem::path& path);

// Reads a local manifest file and validates it against its own folder.
[[nodiscard]] Result<UpdateCheckResult> check_local_manifest(const std::filesystem::path& path,
                                                             std::string_view signing_key);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_MANIFEST_VALIDATION_H_
