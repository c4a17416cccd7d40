// Opens an allowed external link in the system's default handler.
#ifndef TOVIMERA_SHELL_EXTERNAL_OPENER_H_
#define TOVIMERA_SHELL_EXTERNAL_OPENER_H_

#include <functional>
#include <string>

#include "common/result.h"

namespace tovimera {

// Hands an address to the system's default handler; tests put a recorder in
// its place.
using UriLauncher = std::function<Status(const std::string& url)>;

// The system's default handler, started without a shell.
Status launch_default_handler(const std::string& url);

// Where refused navigations and the page's "open" requests go: `url` is
// launched only when it is an allowed external link. The error says why
// nothing was opened.
Status open_external_link(const std::string& url, const UriLauncher& launch);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_EXTERNAL_OPENER_H_
