// The check that a name from a manifest or the environment stays one file
// name when it is joined onto a folder of the system's own.
#ifndef TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_
#define TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_

#include <string_view>

#include "common/result.h"

namespace tovimera {

// A name that becomes one file or folder name inside a folder of ours must
// not climb out of it or name another place: "", ".", "..", a separator
// ("/" or "\"), ":" or NUL is refused (kInvalidInput) with
// "<what> must be a single file name; got <name as JSON text>".
[[nodiscard]] Status check_single_path_component(std::string_view what, std::string_view name);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_SINGLE_PATH_COMPONENT_H_
