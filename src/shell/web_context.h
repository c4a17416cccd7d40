// The web context of packaged windows: the `tovimera` scheme served from the
// compiled-in assets (secure and CORS-enabled) and a persistent data folder
// for the page's storage.
#ifndef TOVIMERA_SHELL_WEB_CONTEXT_H_
#define TOVIMERA_SHELL_WEB_CONTEXT_H_

#include <webkit2/webkit2.h>

namespace tovimera {

// A new context (the caller owns the reference) keeping its data under
// $XDG_DATA_HOME/tovimera/webview and its cache under
// $XDG_CACHE_HOME/tovimera/webview.
WebKitWebContext* create_packaged_web_context();

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_WEB_CONTEXT_H_
