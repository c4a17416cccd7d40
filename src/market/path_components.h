// How the market reads paths component by component: the last file name of a
// manifest entry and whether two candidate paths are the same.
#ifndef TOVIMERA_MARKET_PATH_COMPONENTS_H_
#define TOVIMERA_MARKET_PATH_COMPONENTS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovimera {

// The components of `path`: "/" for a leading root, "." only when the path
// starts with it, ".." as written, every other name; repeated and trailing
// separators and inner "." components leave no trace, so two paths with
// equal components are the same path.
std::vector<std::string> path_components(const std::filesystem::path& path);

// The last component when it is a name (not the root, "." or ".."), so
// "a/b/" gives "b" and "a/.." gives nothing.
std::optional<std::string> last_normal_component(const std::filesystem::path& path);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_PATH_COMPONENTS_H_
