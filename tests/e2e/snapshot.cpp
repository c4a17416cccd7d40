#include "e2e/snapshot.h"

#include <cairo.h>

#include <system_error>

#include "window/page_script.h"

namespace tovimera::testing {

Status save_view_snapshot(WebKitWebView* view, const std::filesystem::path& png) {
  struct Pending {
    bool finished = false;
    cairo_surface_t* surface = nullptr;
    std::string error;
  } pending;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        p->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (p->surface == nullptr) p->error = error != nullptr ? error->message : "no snapshot";
        g_clear_error(&error);
        p->finished = true;
      },
      &pending);
  if (!spin_until([&] { return pending.finished; })) return Error{"the snapshot never arrived"};
  if (pending.surface == nullptr) return Error{"snapshot failed: " + pending.error};

  std::error_code made;
  std::filesystem::create_directories(png.parent_path(), made);
  const cairo_status_t written = cairo_surface_write_to_png(pending.surface, png.c_str());
  cairo_surface_destroy(pending.surface);
  if (made) return Error{"cannot create " + png.parent_path().string() + ": " + made.message()};
  if (written != CAIRO_STATUS_SUCCESS) {
    return Error{"cannot write " + png.string() + ": " + cairo_status_to_string(written)};
  }
  return ok_status();
}

}  // namespace tovimera::testing
