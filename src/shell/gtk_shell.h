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
#include "shell/failure_dialog.h"
#include "shell/page_bridge.h"
#include "shell_core/page_recovery.h"
#include "startup/desktop_startup.h"

namespace tovimera {

inline constexpr char kMainWindowLabel[] = "main";

class GtkPortalWindowHost;

struct ShellOptions {
  // Starts the default handler for allowed external links.
  UriLauncher launch_external = launch_default_handler;
  // Called after every finished load of the main window's page.
  std::function<void(WebKitWebView*)> on_page_loaded;
  // Tells the user that the main window's page keeps dying and is no longer
  // reloaded; returns once the user has seen it.
  std::function<void(const std::string& text)> show_page_failure = [](const std::string& text) {
    show_failure_dialog(text, true);
  };
  // Tells a page that dies right after its reload from one that ran a while.
  PageRecovery::Clock page_clock = std::chrono::steady_clock::now;
};

class GtkDesktopShell final : public DesktopShell, public AppHandle {
 public:
  explicit GtkDesktopShell(ShellOptions options = {});
  ~GtkDesktopShell() override;
  GtkDesktopShell(const GtkDesktopShell&) = delete;
  GtkDesktopShell& operator=(const GtkDesktopShell&) = delete;

  // DesktopShell
  Status build(AppState& state, InvokeHandler handler) override;
  void run(RunEventHandler on_run_event) override;
  void show_startup_failure_dialog(const std::string& text) override;

  // AppHandle
  AppState& state() override { return *state_; }
  std::shared_ptr<EventSink> event_sink() override { return events_; }
  // Portal windows are top-level windows of this shell.
  PortalWindowHost& portal_window_host() override;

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
  // Runs on the main loop: hands every waiting event to the packaged pages.
  void deliver_events();
  // The web process behind a window's view has ended.
  void web_process_ended(WebKitWebView* view, WebProcessEnd end);
  // Runs `task` on the main loop unless the shell or its last window is gone
  // by then.
  void post_while_open(std::function<void()> task);

  ShellOptions options_;
  bool gtk_started_ = false;
  AppState* state_ = nullptr;
  // Closed when the last window goes or the shell does; workers keep it.
  std::shared_ptr<EventSink> events_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<PageBridge> main_bridge_;
  PageRecovery page_recovery_;
  std::vector<Window> windows_;
  RunEventHandler on_run_event_;
  std::unique_ptr<GtkPortalWindowHost> portal_windows_;
};

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_GTK_SHELL_H_
