// The command bridge of one window: the injected page interface, the
// script-message handlers with reply, and the guard that only a page served
// from the packaged scheme reaches the command handler or the opener.
#ifndef TOVIMERA_SHELL_PAGE_BRIDGE_H_
#define TOVIMERA_SHELL_PAGE_BRIDGE_H_

#include <webkit2/webkit2.h>

#include <string>

#include "commands/command_request.h"
#include "shell/external_opener.h"

namespace tovimera {

// The refusal sent to a page that is not packaged.
inline constexpr char kNotPackagedPageText[] = "commands are accepted only from packaged pages";

class PageBridge {
 public:
  // Attaches to the view's own content manager; call before the first load.
  PageBridge(WebKitWebView* view, std::string window_label, InvokeHandler handler, AppHandle& app,
             UriLauncher launcher);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

 private:
  static gboolean on_command(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_open(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self);
  bool page_is_packaged() const;
  Result<Json> run_command(JSCValue* message);
  Result<Json> open_link(JSCValue* message);

  WebKitWebView* view_;
  WebKitUserContentManager* manager_;
  std::string window_label_;
  InvokeHandler handler_;
  AppHandle& app_;
  UriLauncher launcher_;
};

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_PAGE_BRIDGE_H_
