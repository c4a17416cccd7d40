#include "market/bundle_download_path.h"

#include "common/managed_file_writer.h"
#include "common/single_path_component.h"
#include "common/text.h"

namespace tovimera {
namespace {

bool is_kept_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The URL's own file name, when it can be one inside the downloads folder:
// one plain name, and not even one that merely holds "..".
bool is_usable_url_file_name(std::string_view name) {
  return is_plain_path_component(name) && name.find("..") == std::string_view::npos;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string sanitized;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_kept_character(c)) {
      sanitized += static_cast<char>(c);
      continue;
    }
    sanitized += '_';
    // One "_" for the whole character: skip its continuation bytes.
    while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return sanitized;
}

Result<InstallFile> bundle_download_path(const ManagedBundleSpec& spec, std::string_view url) {
  Result<InstallFolder> install = bundle_install_folder(spec);
  if (!install) return std::move(install).take_error();
  // A download is fetched only to be prepared into the versioned folder:
  // one the guard refuses is refused before the download has a place.
  if (Result<InstallFolder> versioned = install->folder(version_field(spec), spec.version);
      !versioned) {
    return std::move(versioned).take_error();
  }
  Result<InstallFolder> downloads = install->folder("downloads folder", kBundleDownloadsFolder);
  if (!downloads) return std::move(downloads).take_error();
  // Only "", "." and ".." survive the sanitizing unchanged and still climb.
  Result<InstallFolder> folder =
      downloads->folder(version_field(spec), sanitize_file_name(spec.version));
  if (!folder) return std::move(folder).take_error();
  if (Status created = folder->create(); !created) return std::move(created).take_error();

  const size_t slash = url.rfind('/');
  const std::string_view segment =
      trim_white_space(slash == std::string_view::npos ? url : url.substr(slash + 1));
  if (is_usable_url_file_name(segment)) return folder->file("download file name", segment);
  return folder->file(executable_name_field(spec), spec.executable_name);
}

std::filesystem::path bundle_download_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary.replace_extension(unique_write_token() + ".download");
  return temporary;
}

}  // namespace tovimera
