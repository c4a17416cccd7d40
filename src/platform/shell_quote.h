// Quoting for the small POSIX scripts the system writes (launchers, shims).
#ifndef TOVIMERA_PLATFORM_SHELL_QUOTE_H_
#define TOVIMERA_PLATFORM_SHELL_QUOTE_H_

#include <string>
#include <string_view>

namespace tovimera {

// `text` as one POSIX shell word: inside single quotes, each "'" written as
// "'\''", so nothing in it is expanded.
std::string shell_single_quoted(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_SHELL_QUOTE_H_
