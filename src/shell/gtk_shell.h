// The desktop window shell on GTK 3 and WebKitGTK: builds the application
// (one main window showing the packaged page), runs the event loop until the
// last window closes, and is the application handle that commands see.
#ifndef TOVIMERA_SHELL_GTK_SHELL_H_
#define TOVIMERA_SHELL_GTK_SHELL_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/external_opener.h"
#include "shell/page_bridge.h"
#include "startup/desktop_startup.h"

namespace tovimera {

inline constexpr char kMainWindowLabel[] = "main";

struct ShellOptions {
  // Starts the default handler for allowed external links.
  UriLauncher launch_external = launch_default_handler;
  // Called after every finished load of the main window's page.
  std::function<void(WebKitWebView*)> on_page_loaded;
};

class GtkDesktopShell final : public DesktopShell, public AppHandle {
 public:
  explicit GtkDesktopShell(ShellOptions options = {});
  ~GtkDesktopShell() override;
  GtkDesktopShell(const GtkDesktopShell&) = delete;
  GtkDesktopShell& operator=(const GtkDesktopShell&) = delete;

  // DesktopShell
  Status build(StateRegistry& states, InvokeHandler handler) override;
  void run(RunEventHandler on_run_event) override;
  void show_startup_failure_dialog(const std::string& text) override;

  // AppHandle
  StateRegistry& states() override { return *states_; }
  void emit_all(std::string_view event, const Json& payload) override;

  // The main window and its view while it is open, else null.
  GtkWindow* main_window() const;
  WebKitWebView* main_view() const;

  // The open window with this label, else null.
  GtkWindow* window_with_label(std::string_view label) const;

  // Takes in a top-level window built elsewhere (a portal window): its close
  // requests reach the run-event callback like the main window's, and the
  // event loop ends only once it has closed too.
  void track(std::string label, GtkWindow* window, WebKitWebView* view);

 private:
  struct Window {
    std::string label;
    GtkWindow* window;
    WebKitWebView* view;
  };

  Status create_main_window(InvokeHandler handler);
  void forget(GtkWindow* window);
  const Window* find(std::string_view label) const;

  ShellOptions options_;
  bool gtk_started_ = false;
  StateRegistry* states_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<PageBridge> main_bridge_;
  std::vector<Window> windows_;
  RunEventHandler on_run_event_;
};

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_GTK_SHELL_H_
