/*
 * Turns a packaged address into an asset key: it checks the scheme, the "//" and host "app", then
 * keeps the path without its query or fragment.
 */
#include "shell_core/packaged_uri.h"

#include "common/ascii_case.h"

namespace tovimera {

bool is_packaged_uri(std::string_view uri) {
  const size_t colon = uri.find(':');
  return colon != std::string_view::npos && equals_ignoring_ascii_case(uri.substr(0, colon), kPackagedScheme);
}

std::optional<std::string> packaged_asset_key(std::string_view uri) {
  if (!is_packaged_uri(uri)) return std::nullopt;
  // is_packaged_uri has proved that the text before the first ':' is exactly the scheme, so
  // skipping its size plus one starts right after the colon.
  std::string_view rest = uri.substr(kPackagedScheme.size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const size_t path_start = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, path_start);
  if (!equals_ignoring_ascii_case(host, "app")) return std::nullopt;
  std::string_view path = path_start == std::string_view::npos ? "" : rest.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return std::string("/index.html");
  return std::string(path);
}

}  // namespace tovimera
