// Keeps a window on the packaged scheme: every navigation elsewhere, in the
// main frame or a sub-frame, and every new-window request is refused and
// handed to the external opener (which opens only allowed links).
#ifndef TOVIMERA_SHELL_NAVIGATION_GUARD_H_
#define TOVIMERA_SHELL_NAVIGATION_GUARD_H_

#include <webkit2/webkit2.h>

#include "shell/external_opener.h"

namespace tovimera {

// Allowed links are handed to `launch`, which must outlive the view.
void install_navigation_guard(WebKitWebView* view, const UriLauncher* launch);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_NAVIGATION_GUARD_H_
