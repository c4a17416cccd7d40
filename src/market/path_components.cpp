/*
 * Splits a path's native text on "/" into components and takes the last one that is a real name.
 */
#include "market/path_components.h"


namespace tovimera {

std::vector<std::string> path_components(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::vector<std::string> components;
  size_t at = 0;
  // The root becomes its own "/" component; the empty name before that slash is then dropped by
  // the loop.
  if (text.starts_with('/')) components.emplace_back("/");
  while (at < text.size()) {
    size_t next = text.find('/', at);
    if (next == std::string::npos) next = text.size();
    const std::string_view name(text.data() + at, next - at);
    const bool leading = components.empty();
    // Empty names from repeated or trailing "/" are dropped, and "." is kept only first:
    // "./a/./b/" gives ".", "a", "b".
    if (!name.empty() && (name != "." || leading)) components.emplace_back(name);
    at = next + 1;
  }
  return components;
}

std::optional<std::string> last_normal_component(const std::filesystem::path& path) {
  std::vector<std::string> components = path_components(path);
  if (components.empty()) return std::nullopt;
  std::string& last = components.back();
  // "/" or "a/.." gives nothing.
  if (last == "/" || last == "." || last == "..") return std::nullopt;
  return std::move(last);
}

}  // namespace tovimera
