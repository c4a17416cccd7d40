// The check that a name from a manifest or the environment stays one file
// name when it is joined onto a folder of the system's own.
#ifndef TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_
#define TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// True for a name that is one ordinary path component: not empty, not "."
// or "..", without "/", "\", ":" or NUL. Names from a manifest, a download
// or the environment become folder and file names only when they pass.
bool is_plain_path_component(std::string_view name);

// A name that becomes one file or folder name inside a folder of ours must
// not climb out of it or name another place: "", ".", "..", a separator
// ("/" or "\"), ":" or NUL is refused (kInvalidInput) with
// "<what> must be a single file name; got <name as JSON text>".
[[nodiscard]] Status check_single_path_component(std::string_view what, std::string_view name);

// `folder`/`name` once `name` has passed check_single_path_component, else
// its refusal: the install-folder guard and the look-ups of what it installs
// join names alike, so both name one place.
[[nodiscard]] Result<std::filesystem::path> join_single_path_component(
    const std::filesystem::path& folder, std::string_view what, std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_
