#include "market/bundle_spec.h"

#include "market/path_components.h"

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
  return "installer";
}

Result<std::filesystem::path> prepared_file_path(const ManagedBundleSpec& spec) {
  if (Status version = check_single_path_component(spec.display_name + " bundle version", spec.version);
      !version) {
    return std::move(version).take_error();
  }
  if (Status name = check_single_path_component(spec.display_name + " executable name",
                                                spec.executable_name);
      !name) {
    return std::move(name).take_error();
  }
  return spec.install_dir / spec.version / spec.executable_name;
}

}  // namespace tovimera
