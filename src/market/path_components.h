// How the market reads paths component by component: the last file name of a
// manifest entry, whether two candidate paths are the same, and the check
// that a name from a manifest or the environment stays one file name.
#ifndef TOVIMERA_MARKET_PATH_COMPONENTS_H_
#define TOVIMERA_MARKET_PATH_COMPONENTS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

// The components of `path`: "/" for a leading root, "." only when the path
// starts with it, ".." as written, every other name; repeated and trailing
// separators and inner "." components leave no trace, so two paths with
// equal components are the same path.
std::vector<std::string> path_components(const std::filesystem::path& path);

// The last component when it is a name (not the root, "." or ".."), so
// "a/b/" gives "b" and "a/.." gives nothing.
std::optional<std::string> last_normal_component(const std::filesystem::path& path);

// A name that becomes one file or folder name inside a folder of ours must
// not climb out of it or name another place: "", ".", "..", a separator
// ("/" or "\"), ":" or NUL is refused (kInvalidInput) with
// "<what> must be a single file name; got <name as JSON text>".
[[nodiscard]] Status check_single_path_component(std::string_view what, std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_PATH_COMPONENTS_H_
