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
#include "updates/update_manifest.h"
#include "updates/update_results.h"

namespace tovimera {

// `source_base` is the folder the manifest came from: a local folder, or for
// a fetched manifest its URL up to its last slash. `signing_key` is the
// Base64 public key the signature must verify with.
[[nodiscard]] Result<UpdateCheckResult> validate_manifest(const UpdateManifest& manifest,
                                                          const std::filesystem::path& source_base,
                                                          std::string_view signing_key);

// Reads the manifest text, then validates it.
[[nodiscard]] Result<UpdateCheckResult> parse_manifest(std::string_view text,
                                                       const std::filesystem::path& source_base,
                                                       std::string_view signing_key);

// The folder of a local manifest file: its parent ("" for a bare file name,
// which resolves against the working folder), or "." when it has none.
std::filesystem::path local_manifest_base(const std::filesystem::path& path);

// Reads a local manifest file and validates it against its own folder.
[[nodiscard]] Result<UpdateCheckResult> check_local_manifest(const std::filesystem::path& path,
                                                             std::string_view signing_key);

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_MANIFEST_VALIDATION_H_
