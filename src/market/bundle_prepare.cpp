#include "market/bundle_prepare.h"

#include "common/file_copy.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "market/app_file_lock.h"
#include "market/bundle_digest.h"
#include "market/bundle_prepare_internal.h"
#include "market/bundle_receipt.h"
#include "market/bundle_status_builders.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kProgramMode = static_cast<fs::perms>(0755);
constexpr fs::perms kDataMode = static_cast<fs::perms>(0644);

bool ends_with_exe(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
         (tail[3] | 0x20) == 'e';
}

// The bundle is itself the program, or a setup program that this platform
// runs directly in place of the Windows shell: those need the execute bit.
// Store packages and archives are only read.
fs::perms prepared_file_mode(const ManagedBundleSpec& spec) {
  if (spec.bundle_kind == BundleKind::kExecutable) return kProgramMode;
  if (spec.bundle_kind == BundleKind::kInstaller && ends_with_exe(spec.executable_name)) {
    return kProgramMode;
  }
  return kDataMode;
}

Error mismatch_error(const ManagedBundleSpec& spec, const std::string& actual) {
  return Error{ErrorCode::kRefused, spec.display_name + " bundle sha256 mismatch: expected " +
                                        *spec.expected_sha256 + ", got " + actual};
}

// The verified copy lands under a temporary name of its own, gets its mode
// there and only then replaces the target: the execute bit is set on bytes
// that were hashed, and the target never holds a file without its mode.
Status install_verified_copy(const ManagedBundleSpec& spec, const fs::path& source,
                             const fs::path& target) {
  const fs::path staged = temporary_sibling(target);
  Result<VerifiedCopy> copied = copy_verified(source, staged, *spec.expected_sha256);
  if (!copied) return std::move(copied).take_error();
  if (!copied->matched) return mismatch_error(spec, copied->sha256);
  std::error_code error;
  fs::permissions(staged, prepared_file_mode(spec), fs::perm_options::replace, error);
  if (!error) fs::rename(staged, target, error);
  if (!error) return ok_status();
  std::error_code ignored;
  fs::remove(staged, ignored);
  return Error{ErrorCode::kIo, io_error_text(error)};
}

}  // namespace

Result<ManagedAppBundleStatus> prepare_bundle_into(const ManagedBundleSpec& spec,
                                                   const fs::path& source,
                                                   const std::optional<fs::path>& staged_folder,
                                                   const std::function<void()>& before_copy) {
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
  Result<UniqueFd> file = open_regular_file(source);
  if (!file) return std::move(file).take_error();
  const fs::path held = open_file_path(*file);
  Result<std::string> actual = sha256_file_hex(held);
  if (!actual) return std::move(actual).take_error();
  if (!sha256_text_matches(*spec.expected_sha256, *actual)) return mismatch_error(spec, *actual);

  Result<fs::path> prepared = prepared_file_path(spec);
  if (!prepared) return std::move(prepared).take_error();
  const fs::path folder = staged_folder.value_or(prepared->parent_path());
  const std::unique_lock<std::mutex> files_lock = lock_app_files(spec.app_id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};
  if (before_copy) before_copy();
  if (Status copied = install_verified_copy(spec, held, folder / spec.executable_name); !copied) {
    return std::move(copied).take_error();
  }
  if (Status written = write_bundle_receipt(spec, folder, *prepared, source, *actual); !written) {
    return std::move(written).take_error();
  }
  return prepared_bundle_status(spec, *prepared, source, std::move(*actual),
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
