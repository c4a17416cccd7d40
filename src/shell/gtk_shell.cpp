/*
 * Runs the desktop shell on GTK and WebKit. build starts GTK, creates the packaged web context and
 * opens the main window. run spins the main loop until the last window closes, then rethrows any
 * fault a callback kept. Tracked windows live in windows_ by label, and every signal handler runs
 * through run_guarded. Work that must wait for the main loop goes through post_while_open, which
 * drops a task once the event sink is closed. App events queue in the sink and are drained into
 * every window showing a packaged page.
 */
#include "shell/gtk_shell.h"

#include <algorithm>

#include "shell/bridge_script.h"
#include "shell/dispatch_fault.h"
#include "shell/failure_dialog.h"
#include "shell/main_thread_queue.h"
#include "shell/navigation_guard.h"
#include "shell/portal_windows.h"
#include "shell/web_context.h"
#include "shell_core/packaged_assets.h"
#include "shell_core/packaged_uri.h"
#include "startup/crash_log.h"

namespace tovimera {
namespace {

constexpr char kWindowTitle[] = "托米拉";
constexpr int kMainWidth = 980;
constexpr int kMainHeight = 680;

// Decodes the embedded 32x32 PNG into a pixbuf the caller owns and must unref. The loader owns its
// pixbuf, so the pixbuf is referenced before the loader is released. A failed write skips close
// through the && chain.
Result<GdkPixbuf*> load_window_icon() {
  Result<std::string> png = read_embedded_file(app_icon_files(), "/32x32.png");
  if (!png) return std::move(png).take_error();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool ok =
      gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(),
                              &error) &&
      gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* icon = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (icon != nullptr) g_object_ref(icon);
  std::string text = error != nullptr ? error->message : "window icon: no image";
  g_clear_error(&error);
  g_object_unref(loader);
  // A null pixbuf with no GError still fails, with the fixed text.
  if (icon == nullptr) return Error{text};
  return icon;
}

// Maps WebKit's termination reason; any value outside the three cases counts as a crash.
WebProcessEnd web_process_end(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return WebProcessEnd::kCrashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return WebProcessEnd::kOverMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return WebProcessEnd::kKilled;
  }
  return WebProcessEnd::kCrashed;
}

}  // namespace

// The sink's callback posts one drain per batch rather than one per event. It captures this, so it
// goes through post_while_open, which checks the sink's closed flag first.
GtkDesktopShell::GtkDesktopShell(ShellOptions options)
    : options_(std::move(options)),
      page_recovery_(options_.page_clock),
      portal_windows_(std::make_unique<GtkPortalWindowHost>(*this)) {
  // One drain per batch.
  events_ = std::make_shared<EventSink>([this] { post_while_open([this] { deliver_events(); }); });
}

// The task holds its own shared pointer to the sink, so the closed check still works after the
// shell is gone.
void GtkDesktopShell::post_while_open(std::function<void()> task) {
  // The sink closes when the shell or its last window goes, so a task still
  // queued then touches nothing.
  post_to_main([events = events_, task = std::move(task)] {
    if (!events->is_closed()) task();
  });
}

// The sink closes first so queued tasks are dropped. Destroying a window fires its destroy signal,
// whose forget erases it from windows_; that erase is what lets this loop end.
GtkDesktopShell::~GtkDesktopShell() {
  events_->close();
  while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back().window));
  if (context_ != nullptr) g_object_unref(context_);
}

PortalWindowHost& GtkDesktopShell::portal_window_host() { return *portal_windows_; }

// A GTK failure returns its message with gtk_started_ still false, so a later failure dialog falls
// back to standard error.
Status GtkDesktopShell::build(AppState& state, InvokeHandler handler) {
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "cannot start GTK";
    g_clear_error(&error);
    return Error{text};
  }
  gtk_started_ = true;
  state_ = &state;
  context_ = create_packaged_web_context();
  return create_main_window(std::move(handler));
}

Status GtkDesktopShell::create_main_window(InvokeHandler handler) {
  // Without an icon no window is made and build fails.
  Result<GdkPixbuf*> icon = load_window_icon();
  if (!icon) return std::move(icon).take_error();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), kMainWidth, kMainHeight);
  gtk_window_set_icon(GTK_WINDOW(window), *icon);
  // The window holds its own reference to the icon, so this one is dropped.
  g_object_unref(*icon);

  // A content manager of its own: only this window's pages get the bridge.
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                            "user-content-manager", manager, nullptr));
  // The view keeps the manager alive, so the creation reference is released here.
  g_object_unref(manager);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  main_bridge_ = std::make_unique<PageBridge>(view, kMainWindowLabel, std::move(handler), *this,
                                              options_.launch_external);
  install_navigation_guard(view, &options_.launch_external);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
                     auto* shell = static_cast<GtkDesktopShell*>(self);
                     // Only a finished load calls on_page_loaded, and only when one is set;
                     // anything it throws is kept as the dispatch fault.
                     if (event == WEBKIT_LOAD_FINISHED && shell->options_.on_page_loaded) {
                       run_guarded([&] { shell->options_.on_page_loaded(view); });
                     }
                   }),
                   this);
  // The close, destroy and web-process signals are connected before the page starts loading.
  track(kMainWindowLabel, GTK_WINDOW(window), view);

  webkit_web_view_load_uri(view, std::string(kMainPageUri).c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return ok_status();
}

// Each handler finds its window in windows_ by widget or view, so an entry must stay in the list
// until the window's destroy signal.
void GtkDesktopShell::track(std::string label, GtkWindow* window, WebKitWebView* view) {
  windows_.push_back({std::move(label), window, view});
  g_signal_connect(window, "delete-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                     auto* shell = static_cast<GtkDesktopShell*>(self);
                     auto found = std::find_if(
                         shell->windows_.begin(), shell->windows_.end(),
                         [widget](const Window& w) { return GTK_WIDGET(w.window) == widget; });
                     // A window no longer listed sends no event, and neither does any window
                     // before run sets the handler.
                     if (found != shell->windows_.end() && shell->on_run_event_) {
                       run_guarded([&] {
                         shell->on_run_event_(*shell, RunEvent{RunEvent::Kind::kWindowCloseRequested,
                                                               found->label});
                       });
                     }
                     return FALSE;  // the close always goes ahead
                   }),
                   this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                  gpointer self) {
                     run_guarded([&] {
                       static_cast<GtkDesktopShell*>(self)->web_process_ended(
                           view, web_process_end(reason));
                     });
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     run_guarded([&] {
                       static_cast<GtkDesktopShell*>(self)->forget(GTK_WINDOW(widget));
                     });
                   }),
                   this);
}

// The main bridge is reset before the entry is erased, because find needs the entry to recognise
// the main window.
void GtkDesktopShell::forget(GtkWindow* window) {
  const Window* main = find(kMainWindowLabel);
  if (main != nullptr && main->window == window) main_bridge_.reset();
  std::erase_if(windows_, [window](const Window& w) { return w.window == window; });
  // The process ends with the last window, whichever it is; events have
  // nowhere to go from then on.
  if (windows_.empty()) {
    events_->close();
    // gtk_main_quit is only called inside a running loop; before run, an empty list makes run skip
    // gtk_main.
    if (gtk_main_level() > 0) gtk_main_quit();
  }
}

// Labels are compared in list order and the first match wins.
const GtkDesktopShell::Window* GtkDesktopShell::find(std::string_view label) const {
  for (const Window& window : windows_) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

// A view that is not tracked is ignored.
void GtkDesktopShell::web_process_ended(WebKitWebView* view, WebProcessEnd end) {
  const auto found = std::ranges::find(windows_, view, &Window::view);
  if (found == windows_.end()) return;
  // Closing and the dialog wait for the main loop: neither belongs inside
  // WebKit's own signal.
  if (found->label != kMainWindowLabel) {
    // A portal window's page is only logged and closed; it is never reloaded.
    write_startup_log(portal_process_end_message(found->label, end));
    // The user's own close request, so the portal forgets the window.
    post_while_open([this, label = found->label] {
      if (GtkWindow* window = window_with_label(label)) gtk_window_close(window);
    });
    return;
  }
  // page_recovery_ decides, with the crash log path, whether the page reloads or gets a failure
  // text.
  PageDeathOutcome outcome = page_recovery_.on_death(end, startup_crash_log_path());
  write_startup_log(outcome.log_message);
  if (!outcome.failure_dialog_text) {
    // The page starts as at start-up; the bridge stays on the view's content
    // manager, which hands it to the new web process.
    webkit_web_view_load_uri(view, std::string(kMainPageUri).c_str());
    return;
  }
  // The failure text is shown from the posted task, after WebKit's signal has returned. The main
  // window is looked up again there, since it may already have closed.
  post_while_open([this, text = std::move(*outcome.failure_dialog_text)] {
    options_.show_page_failure(text);
    // A page that does not come back leaves nothing to use in the window: it
    // closes the way the user closes it.
    if (GtkWindow* window = main_window()) gtk_window_close(window);
  });
}

void GtkDesktopShell::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // With no window left the loop is skipped, but a fault kept earlier is still rethrown.
  if (!windows_.empty()) gtk_main();
  if (std::exception_ptr fault = take_dispatch_fault()) std::rethrow_exception(fault);
}

void GtkDesktopShell::show_startup_failure_dialog(const std::string& text) {
  // The dialog runs a loop of its own while the window stays open: after a
  // fault the page must not reach the commands, nor a closing window the
  // run-event handler, through state the fault may have left half changed.
  main_bridge_.reset();
  // Clearing on_run_event_ makes the delete-event handler send nothing.
  on_run_event_ = nullptr;
  show_failure_dialog(text, gtk_started_);
}

void GtkDesktopShell::deliver_events() {
  // take_pending empties the queue, so events that arrive during this drain go to the next batch.
  for (const AppEvent& event : events_->take_pending()) {
    const std::string script = event_delivery_script(event.name, event.payload);
    for (const Window& window : windows_) {
      const gchar* uri = webkit_web_view_get_uri(window.view);
      // A view with no address yet, or one showing a non-packaged address, never receives the
      // script.
      if (uri == nullptr || !is_packaged_uri(uri)) continue;
      // The result is not awaited: no callback is passed.
      webkit_web_view_evaluate_javascript(window.view, script.c_str(), -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }
}

// Each of these three lookups gives null when no tracked window has the label.
GtkWindow* GtkDesktopShell::main_window() const {
  const Window* main = find(kMainWindowLabel);
  return main != nullptr ? main->window : nullptr;
}

WebKitWebView* GtkDesktopShell::main_view() const {
  const Window* main = find(kMainWindowLabel);
  return main != nullptr ? main->view : nullptr;
}

GtkWindow* GtkDesktopShell::window_with_label(std::string_view label) const {
  const Window* window = find(label);
  return window != nullptr ? window->window : nullptr;
}

}  // namespace tovimera
