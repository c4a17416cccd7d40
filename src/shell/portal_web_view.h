// The webview of an enterprise portal window: an outside web page, so it gets
// nothing of the packaged page's powers. It has a web context of its own
// (its own data and cache folders, no packaged scheme), an empty content
// manager (no command bridge, no injected script, no events), stays on
// http(s) addresses, and opens no new windows and no downloads.
#ifndef TOVIMERA_SHELL_PORTAL_WEB_VIEW_H_
#define TOVIMERA_SHELL_PORTAL_WEB_VIEW_H_

#include <webkit2/webkit2.h>

#include <filesystem>

namespace tovimera {

// A floating view (the caller sinks or adds it) keeping its data in
// `data_dir` and its cache in `cache_dir`.
WebKitWebView* create_portal_web_view(const std::filesystem::path& data_dir,
                                      const std::filesystem::path& cache_dir);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_PORTAL_WEB_VIEW_H_
