#include "market/bundle_prepare.h"

#include "common/ascii_case.h"
#include "common/paths.h"
#include "common/verified_install.h"
#include "market/app_file_lock.h"
#include "market/bundle_digest.h"
#include "market/bundle_prepare_internal.h"
#include "market/bundle_receipt.h"
#include "market/bundle_status_builders.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

bool ends_with_exe(std::string_view name) {
  return name.size() >= 4 && equals_ignoring_ascii_case(name.substr(name.size() - 4), ".exe");
}

// The bundle is itself the program, or a setup program that this platform
// runs directly in place of the Windows shell: those need the execute bit.
// Store packages and archives are only read.
InstallMode prepared_file_mode(const ManagedBundleSpec& spec) {
  if (spec.bundle_kind == BundleKind::kExecutable) return kExecutableFileMode;
  if (spec.bundle_kind == BundleKind::kInstaller && ends_with_exe(spec.executable_name)) {
    return kExecutableFileMode;
  }
  return kDataFileMode;
}

Error mismatch_error(const ManagedBundleSpec& spec, const std::string& actual) {
  return Error{ErrorCode::kRefused, spec.display_name + " bundle sha256 mismatch: expected " +
                                        *spec.expected_sha256 + ", got " + actual};
}

}  // namespace

Result<ManagedAppBundleStatus> prepare_bundle_into(const ManagedBundleSpec& spec,
                                                   const fs::path& source,
                                                   const std::optional<InstallFolder>& staged_folder,
                                                   const std::function<void()>& before_copy) {
  // Every folder written into is judged before the source is even read.
  Result<InstallFolder> versioned = prepared_bundle_folder(spec);
  if (!versioned) return std::move(versioned).take_error();
  const InstallFolder& folder = staged_folder ? *staged_folder : *versioned;
  Result<InstallFile> target = folder.file(executable_name_field(spec), spec.executable_name);
  if (!target) return std::move(target).take_error();
  // Only a regular file is ever opened: a pipe or device named as the bundle
  // is answered at once instead of blocking the caller.
  std::error_code ignored;
  if (!fs::is_regular_file(source, ignored)) {
    return Error{ErrorCode::kNotFound,
                 spec.display_name + " bundle source does not exist: " + path_text(source)};
  }
  if (!spec.expected_sha256) {
    return Error{ErrorCode::kInvalidInput,
                 spec.display_name + " sha256 is required when bundle path is set"};
  }
  if (Status valid = check_bundle_sha256_text(*spec.expected_sha256, spec.display_name); !valid) {
    return std::move(valid).take_error();
  }
  // Hashed and copied through one descriptor, so both read the same file.
  Result<CheckedSource> checked = check_source_file(source, *spec.expected_sha256);
  if (!checked) return std::move(checked).take_error();
  if (!checked->matched) return mismatch_error(spec, checked->sha256);

  Result<fs::path> prepared = prepared_file_path(spec);
  if (!prepared) return std::move(prepared).take_error();
  const std::unique_lock<std::mutex> files_lock = lock_app_files(spec.app_id);
  if (Status created = folder.create(); !created) return std::move(created).take_error();
  if (before_copy) before_copy();
  Result<VerifiedInstall> installed = install_checked_source(
      *checked, target->path(), *spec.expected_sha256, prepared_file_mode(spec));
  if (!installed) return std::move(installed).take_error();
  if (!installed->matched) return mismatch_error(spec, installed->sha256);
  if (Status written = write_bundle_receipt(spec, folder, *prepared, source, installed->sha256);
      !written) {
    return std::move(written).take_error();
  }
  return prepared_bundle_status(spec, *prepared, source, std::move(installed->sha256),
                                "prepared verified " + spec.display_name + " bundle");
}

Result<ManagedAppBundleStatus> prepare_bundle_with_pause(const ManagedBundleSpec& spec,
                                                         const fs::path& source,
                                                         const std::function<void()>& before_copy) {
  return prepare_bundle_into(spec, source, std::nullopt, before_copy);
}

Result<ManagedAppBundleStatus> prepare_bundle_from_path(const ManagedBundleSpec& spec,
                                                        const fs::path& source) {
  return prepare_bundle_with_pause(spec, source, {});
}

}  // namespace tovimera
