// Everything known of one managed app's bundle before anything on disk is
// inspected. A ManagedBundleSpec is built afresh for every request and owned by its
// caller; nothing keeps or caches it.
#ifndef TOVIMERA_MARKET_BUNDLE_SPEC_H_
#define TOVIMERA_MARKET_BUNDLE_SPEC_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/install_folder_guard.h"

namespace tovimera {

// How a bundle becomes a usable app.
enum class BundleKind {
  kExecutable,        // the bundle file is the program itself
  kInstaller,         // an installer or a Store package that must be run
  kArchiveInstaller,  // an archive whose contents install the app
};

// "executable", "installer" or "archive_installer".
std::string_view bundle_kind_text(BundleKind kind);

struct ManagedBundleSpec {
  std::string app_id;
  std::string display_name;
  BundleKind bundle_kind = BundleKind::kInstaller;
  bool required = false;
  bool enabled = false;
  bool official_package_required = false;
  // Also the name of the versioned folder inside `install_dir`.
  std::string version;
  std::filesystem::path install_dir;
  std::string executable_name;
  std::optional<std::filesystem::path> bundle_path;
  std::optional<std::string> download_url;
  std::optional<std::string> expected_sha256;
  // Program first, then its arguments.
  std::optional<std::vector<std::string>> command_override;
  std::vector<std::string> run_args;
  std::string unavailable_message;
  // Why the offline manifest was refused.
  std::optional<std::string> manifest_error;
};

// How the version and the executable name are named in their refusals:
// "<display name> bundle version", "<display name> executable name".
std::string version_field(const ManagedBundleSpec& spec);
std::string executable_name_field(const ManagedBundleSpec& spec);

// Where the prepared bundle lies: `install_dir`/`version`/`executable_name`.
// `version` and `executable_name` come from the environment or a manifest
// and must each stay one file name (no "", ".", "..", separator, ":" or NUL),
// else the error names the field and the app (kInvalidInput). Every step
// that prepares, finds, verifies or removes the prepared file goes through
// here.
[[nodiscard]] Result<std::filesystem::path> prepared_file_path(const ManagedBundleSpec& spec);

// The app's install folder, for writing: the install-folder guard's verdict.
[[nodiscard]] Result<InstallFolder> bundle_install_folder(const ManagedBundleSpec& spec);

// The versioned folder the prepared bundle is written into, through the
// guard: the install folder's refusal, then the version's (as
// prepared_file_path words it), then the versioned folder's own.
[[nodiscard]] Result<InstallFolder> prepared_bundle_folder(const ManagedBundleSpec& spec);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_SPEC_H_
