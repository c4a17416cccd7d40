#include "market/bundle_download_path.h"

#include <system_error>

#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/text.h"
#include "market/path_components.h"
#include "platform/install_folder_guard.h"

namespace tovimera {
namespace {

bool is_kept_character(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The URL's own file name, when it can be one inside the downloads folder.
bool is_usable_url_file_name(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && check_single_path_component("", name).ok();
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

Result<std::filesystem::path> bundle_download_path(const ManagedBundleSpec& spec,
                                                   std::string_view url) {
  if (Status allowed = check_install_folder(spec.install_dir); !allowed) {
    return std::move(allowed).take_error();
  }
  // Only "", "." and ".." survive the sanitizing unchanged and still climb.
  const std::string version = sanitize_file_name(spec.version);
  if (Status checked = check_single_path_component(spec.display_name + " bundle version", version);
      !checked) {
    return std::move(checked).take_error();
  }
  const std::filesystem::path folder = spec.install_dir / ".downloads" / version;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return Error{ErrorCode::kIo, io_error_text(error)};

  const size_t slash = url.rfind('/');
  const std::string_view segment =
      trim_white_space(slash == std::string_view::npos ? url : url.substr(slash + 1));
  if (is_usable_url_file_name(segment)) return folder / std::string(segment);
  if (Status checked =
          check_single_path_component(spec.display_name + " executable name", spec.executable_name);
      !checked) {
    return std::move(checked).take_error();
  }
  return folder / spec.executable_name;
}

std::filesystem::path bundle_download_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary.replace_extension(unique_write_token() + ".download");
  return temporary;
}

}  // namespace tovimera
