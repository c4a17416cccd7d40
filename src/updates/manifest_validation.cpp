/*
 * Decides whether a parsed manifest is accepted. First come the required fields and the module
 * list, then each module's name, version, hash text, URL policy and any local artifact, and last
 * the signature. The first structural failure returns an error. A manifest that is well formed
 * always yields an UpdateCheckResult, whose modules follow the manifest's order. parse_manifest
 * reads the text first, and check_local_manifest also reads the file and takes the file's folder
 * as the origin.
 */
#include "updates/manifest_validation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "common/io_error.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "common/text.h"
#include "common/regular_file.h"
#include "updates/manifest_signature.h"
#include "updates/update_manifest.h"
#include "updates/update_policy.h"

namespace tovimera {
namespace {

// Text made only of white space counts as missing, just as empty text does.
bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

bool is_allowed_module(std::string_view name) {
  // An exact, case-sensitive match against the fixed list; a linear search.
  return std::find(kAllowedModules.begin(), kAllowedModules.end(), name) != kAllowedModules.end();
}

// A local file found for a module: its path as text, and whether its digest matched the manifest's
// sha256. A mismatch is recorded here, not raised as an error.
struct LocalArtifact {
  std::string path;
  bool verified = false;
};

// Hashes the candidate when it exists. Only regular files are read, checked
// and hashed through one descriptor: a folder, device or pipe gives a read
// error instead of hanging or reading forever.
Result<std::optional<LocalArtifact>> hash_local_artifact(const std::filesystem::path& candidate,
                                                         std::string_view expected_sha256) {
  Result<std::string> digest = sha256_file_hex(candidate);
  if (!digest.ok()) {
    // A candidate whose metadata cannot be read does not exist.
    struct stat info {};
    // The hash error is returned only when stat succeeds, for example for a folder or an
    // unreadable file that is really there.
    if (::stat(candidate.c_str(), &info) != 0) return std::optional<LocalArtifact>();
    return std::move(digest).take_error();
  }
  return std::optional<LocalArtifact>(
      LocalArtifact{path_text(candidate), sha256_equal(*digest, expected_sha256)});
}

Result<UpdateModuleResult> validate_module(const UpdateModule& module,
                                           const ManifestOrigin& origin) {
  // The hash text is checked before the URL, and the URL policy before any file is looked at, so a
  // bad manifest never touches the disk.
  if (!is_sha256_text(module.sha256)) return Error{module.name + " sha256 is invalid"};
  if (is_blank(module.url)) return Error{module.name + " url is required"};
  if (Status policy = check_artifact_url_policy(origin, module.url); !policy.ok()) {
    return std::move(policy).take_error();
  }
  // The result starts with no artifact path and unverified, and stays that way when the URL has no
  // local candidate or the candidate is absent. The apply then downloads such a module or skips
  // it.
  UpdateModuleResult result{module.name, module.version, module.required, module.url,
                            std::nullopt, false};
  Result<std::optional<std::filesystem::path>> candidate = local_artifact_candidate(origin, module.url);
  if (!candidate) return std::move(candidate).take_error();
  // An empty optional means the URL does not name a local file.
  if (*candidate) {
    Result<std::optional<LocalArtifact>> artifact = hash_local_artifact(**candidate, module.sha256);
    if (!artifact.ok()) return std::move(artifact).take_error();
    if (*artifact) {
      result.artifact_path = (*artifact)->path;
      result.artifact_verified = (*artifact)->verified;
    }
  }
  return result;
}

}  // namespace

Result<UpdateCheckResult> validate_manifest(const UpdateManifest& manifest,
                                            const ManifestOrigin& origin,
                                            std::string_view signing_key) {
  if (is_blank(manifest.version)) return Error{"manifest version is required"};
  if (is_blank(manifest.released_at)) return Error{"manifest released_at is required"};
  if (is_blank(manifest.signature)) return Error{"manifest signature is required"};
  if (manifest.modules.empty()) return Error{"manifest must declare at least one module"};

  std::vector<UpdateModuleResult> modules;
  // Modules are validated in manifest order, so modules[i] of the result matches
  // manifest.modules[i]; seen_names catches repeats.
  std::set<std::string> seen_names;
  for (const UpdateModule& module : manifest.modules) {
    if (is_blank(module.name)) return Error{"module name is required"};
    if (!is_allowed_module(module.name)) return Error{"unsupported module " + module.name};
    // insert reports false for a name already present: for the names "a, b, a" the third module
    // fails.
    if (!seen_names.insert(module.name).second) return Error{"duplicate module " + module.name};
    if (is_blank(module.version)) return Error{module.name + " version is required"};
    Result<UpdateModuleResult> result = validate_module(module, origin);
    if (!result.ok()) return std::move(result).take_error();
    modules.push_back(std::move(result).value());
  }

  // The signature is checked last: a manifest that fails it still lists its
  // modules, as a rejected result rather than an error.
  const Status signature = verify_manifest_signature(manifest, signing_key);
  UpdateCheckResult check;
  // accepted and signature_valid both come from the single signature status, so they always agree.
  check.accepted = signature.ok();
  check.manifest_version = manifest.version;
  check.released_at = manifest.released_at;
  // A manifest without a rollout policy gets the default one.
  check.rollout_policy = manifest.rollout_policy.value_or(default_rollout_policy());
  check.min_shell_version = manifest.min_shell_version;
  check.signature_valid = signature.ok();
  if (!signature.ok()) {
    check.signature_error = signature.error();
    // The same cause is kept both bare and with the "signature rejected: " prefix.
    check.rejection_reason = "signature rejected: " + signature.error();
  }
  check.modules = std::move(modules);
  return check;
}

Result<UpdateCheckResult> parse_manifest(std::string_view text, const ManifestOrigin& origin,
                                         std::string_view signing_key) {
  Result<UpdateManifest> manifest = read_update_manifest(text);
  if (!manifest.ok()) return std::move(manifest).take_error();
  return validate_manifest(*manifest, origin, signing_key);
}

Result<std::string> read_local_manifest_text(const std::filesystem::path& path) {
  Result<std::string> text = read_regular_file(path, kDocumentSizeCap);
  // The UTF-8 check runs only on text that was read; a read failure, including one over
  // kDocumentSizeCap, is passed through unchanged.
  if (text && !is_valid_utf8(*text)) return Error{ErrorCode::kIo, kInvalidUtf8Text};
  return text;
}

Result<UpdateCheckResult> check_local_manifest(const std::filesystem::path& path,
                                               std::string_view signing_key) {
  Result<std::string> text = read_local_manifest_text(path);
  if (!text.ok()) return std::move(text).take_error();
  // The origin comes from the path itself, so "./" artifact URLs resolve against the manifest's
  // own folder.
  return parse_manifest(*text, ManifestOrigin::of_local_file(path), signing_key);
}

}  // namespace tovimera
