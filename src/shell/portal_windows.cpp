/*
 * Implements the portal window host by asking the shell for windows by label, then presenting,
 * closing or creating them through GTK. Creation checks the address twice and refuses a label
 * already in use. It then builds a portal web view with per-label data and cache folders, and
 * registers the window with the shell before loading and showing it.
 */
#include "shell/portal_windows.h"

#include <optional>
#include <string>

#include "shell/portal_web_view.h"
#include "shell_core/portal_address.h"
#include "startup/app_data_folders.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr int kPortalWidth = 1200;
constexpr int kPortalHeight = 800;
constexpr int kPortalMinWidth = 900;
constexpr int kPortalMinHeight = 600;

// The application's folder under an XDG base folder; absent when there is
// none. Not GLib's folders: GLib reads the environment once per process, the
// rest of the program at each use.
std::optional<fs::path> app_folder(const fs::path& base) {
  // An empty base is treated as no folder, which callers turn into kWebviewCreateFailed.
  if (base.empty()) return std::nullopt;
  return base / "tovimera";
}

// Per-label folders keep each portal's storage apart; the label is joined as given.
fs::path portal_folder(const fs::path& app_folder, const std::string& label) {
  return app_folder / "webview-data" / label;
}

}  // namespace

bool GtkPortalWindowHost::window_exists(const std::string& label) {
  return shell_.window_with_label(label) != nullptr;
}

void GtkPortalWindowHost::focus_window(const std::string& label) {
  // GTK's present request has no failure to report.
  if (GtkWindow* window = shell_.window_with_label(label)) gtk_window_present(window);
}

Result<fs::path> GtkPortalWindowHost::webview_data_dir(const std::string& label) {
  std::optional<fs::path> data = app_folder(xdg_data_home());
  if (!data) return Error{kWebviewCreateFailed};
  return portal_folder(*data, label);
}

Status GtkPortalWindowHost::create_window(const std::string& label, const std::string& address,
                                          const std::string& title, const fs::path& data_dir) {
  // Both the portal address rule and GLib's URI syntax check must pass before anything is built.
  if (!is_portal_address(address) || !g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    return Error{kWebviewCreateFailed};
  }
  std::optional<fs::path> cache = app_folder(xdg_cache_home());
  // Refusing a label already in use means a lookup by label finds only this window.
  if (!cache || window_exists(label)) return Error{kWebviewCreateFailed};

  WebKitWebView* view = create_portal_web_view(data_dir, portal_folder(*cache, label));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), kPortalWidth, kPortalHeight);
  GdkGeometry minimum{};
  minimum.min_width = kPortalMinWidth;
  minimum.min_height = kPortalMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The window is tracked before its first load or show, so its close requests reach the shell
  // from the start.
  shell_.track(label, GTK_WINDOW(window), view);

  webkit_web_view_load_uri(view, address.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return ok_status();
}

Status GtkPortalWindowHost::close_window(const std::string& label) {
  GtkWindow* window = shell_.window_with_label(label);
  if (window == nullptr) return Error{kWindowNotFound};
  gtk_window_close(window);
  return ok_status();
}

}  // namespace tovimera
