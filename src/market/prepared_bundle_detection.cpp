/*
 * Decides whether a bundle prepared earlier lies at the spec's prepared path, and what status it
 * earns. detect_prepared_bundle resolves the path, hashes whatever non-folder entry is there
 * (through the digest cache when one is given) and checks it against the expected digest. A
 * required bundle that does not match is refused, while an optional one is reported unverified.
 * Only a status marked verified goes on to adopt_installed_app, whose error is returned, appended
 * to the message or never sought, as the AppDetection value says.
 */
#include "market/prepared_bundle_detection.h"

#include <filesystem>
#include <string>

#include "market/bundle_digest.h"
#include "market/bundle_status_builders.h"
#include "market/deployment_detection.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// A folder in its place counts as no bundle; anything else is hashed, so a
// pipe or device there gives its read error rather than passing unseen.
bool something_prepared_at(const fs::path& path) {
  // Any status error counts as nothing prepared; fs::status follows links, so a link to a folder
  // is also no bundle.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

Error unverified_required_bundle(const ManagedBundleSpec& spec) {
  return Error{ErrorCode::kRefused,
               "installed " + spec.display_name + " bundle is present but checksum is not verified"};
}

// The app behind a verified bundle: found, it becomes what the status runs.
Status adopt_installed_app(InstallerOperations& operations, ManagedAppBundleStatus& status) {
  // This branch cannot fail; an id with neither a branch nor a deployed probe also returns success
  // with the status untouched.
  if (status.app_id == "codex") {
    adopt_codex_store_app(operations, status);
    return ok_status();
  }
  if (status.app_id == "claude_code") {
    Result<bool> adopted = adopt_claude_code_shim(operations, status);
    return adopted ? ok_status() : std::move(adopted).take_error();
  }
  if (const DeployedAppProbe* probe = deployed_app_probe(status.app_id)) {
    Result<bool> adopted = adopt_deployed_app(*probe, status, /*report_missing=*/false);
    return adopted ? ok_status() : std::move(adopted).take_error();
  }
  return ok_status();
}

}  // namespace

Result<std::optional<ManagedAppBundleStatus>> detect_prepared_bundle(
    InstallerOperations& operations, const ManagedBundleSpec& spec, BundleDigestCache* digests,
    AppDetection detection) {
  Result<fs::path> prepared = prepared_file_path(spec);
  if (!prepared) return std::move(prepared).take_error();
  if (!something_prepared_at(*prepared)) return std::optional<ManagedAppBundleStatus>();
  Result<std::string> actual =
      digests ? digests->sha256_hex(*prepared) : bundle_file_sha256_hex(*prepared);
  if (!actual) return std::move(actual).take_error();

  // Stays false when there is no expected digest, so an unset digest is treated like a mismatch.
  bool matches = false;
  if (spec.expected_sha256) {
    // A malformed expected digest is an error even for an optional bundle.
    if (Status valid = check_bundle_sha256_text(*spec.expected_sha256, spec.display_name); !valid) {
      return std::move(valid).take_error();
    }
    matches = sha256_text_matches(*spec.expected_sha256, *actual);
  }
  if (!matches && spec.required) return unverified_required_bundle(spec);
  std::string message = matches
                            ? "using verified prepared " + spec.display_name + " bundle"
                            : "using prepared " + spec.display_name +
                                  " bundle without checksum verification";

  ManagedAppBundleStatus status =
      prepared_bundle_status(spec, *prepared, std::nullopt, std::move(*actual), std::move(message));
  // Keyed on the verified flag that prepared_bundle_status set, not on matches directly.
  if (status.verified && detection != AppDetection::kSkipped) {
    if (Status adopted = adopt_installed_app(operations, status); !adopted) {
      if (detection == AppDetection::kRequired) return std::move(adopted).take_error();
      append_message_piece(status, adopted.error());
    }
  }
  return std::optional<ManagedAppBundleStatus>(std::move(status));
}

}  // namespace tovimera
