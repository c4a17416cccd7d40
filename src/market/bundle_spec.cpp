/*
 * Derives a bundle's field labels and on-disk locations from its ManagedBundleSpec.
 * prepared_file_path joins install_dir, version and executable_name one checked component at a
 * time. prepared_bundle_folder reaches the same versioned folder through the InstallFolder guard,
 * using the same version label, so the path and the folder agree on where the version goes.
 */
#include "market/bundle_spec.h"

#include "common/single_path_component.h"

namespace tovimera {

std::string_view bundle_kind_text(BundleKind kind) {
  switch (kind) {
    case BundleKind::kExecutable:
      return "executable";
    case BundleKind::kInstaller:
      return "installer";
    case BundleKind::kArchiveInstaller:
      return "archive_installer";
  }
  // Reached only for a value outside the three enumerators; it gives the text of the spec's
  // default kind.
  return "installer";
}

std::string version_field(const ManagedBundleSpec& spec) {
  // For example, display name "Notes" gives "Notes bundle version".
  return spec.display_name + " bundle version";
}

std::string executable_name_field(const ManagedBundleSpec& spec) {
  return spec.display_name + " executable name";
}

// Joined as prepared_bundle_folder's guard joins the names, without its
// verdict on the folders, which only writing into them needs.
Result<std::filesystem::path> prepared_file_path(const ManagedBundleSpec& spec) {
  Result<std::filesystem::path> versioned =
      join_single_path_component(spec.install_dir, version_field(spec), spec.version);
  // A refused version returns its own error, so the executable name is checked only once the
  // versioned folder's name is accepted.
  if (!versioned) return versioned;
  return join_single_path_component(*versioned, executable_name_field(spec), spec.executable_name);
}

Result<InstallFolder> bundle_install_folder(const ManagedBundleSpec& spec) {
  return InstallFolder::checked(spec.install_dir);
}

Result<InstallFolder> prepared_bundle_folder(const ManagedBundleSpec& spec) {
  Result<InstallFolder> install = bundle_install_folder(spec);
  if (!install) return install;
  // The guard checks the version under the same label that prepared_file_path uses.
  return install->folder(version_field(spec), spec.version);
}

}  // namespace tovimera
