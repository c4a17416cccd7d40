/*
 * Takes a picture of a view's visible region through WebKit's asynchronous snapshot call, spins
 * until the callback marks it finished, then writes the cairo surface to a PNG. The waiter and the
 * callback share the state through a shared_ptr; the callback receives a heap-allocated copy of
 * that pointer and owns it.
 */
#include "e2e/snapshot.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <system_error>

#include "window/page_script.h"

namespace tovimera::testing {
namespace {

// Shared by the waiter and the callback: a waiter that gives up leaves the
// callback a live object, which frees the picture when the last one goes.
struct PendingSnapshot {
  ~PendingSnapshot() {
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
  bool finished = false;
  cairo_surface_t* surface = nullptr;
  std::string error;
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // Owning the heap copy here releases the callback's share when it returns, on success or failure
  // alike.
  const std::unique_ptr<std::shared_ptr<PendingSnapshot>> owner(
      static_cast<std::shared_ptr<PendingSnapshot>*>(data));
  PendingSnapshot& pending = **owner;
  GError* error = nullptr;
  pending.surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // A null surface without a GError still gets a text, so the waiter can report something.
  if (pending.surface == nullptr) pending.error = error != nullptr ? error->message : "no picture";
  g_clear_error(&error);
  pending.finished = true;
}

}  // namespace

Status save_view_snapshot(WebKitWebView* view, const std::filesystem::path& png) {
  const auto pending = std::make_shared<PendingSnapshot>();
  webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               nullptr, on_snapshot, new std::shared_ptr<PendingSnapshot>(pending));
  // If the wait ends unfinished, the callback's share keeps the state alive until it arrives, and
  // it frees the surface then.
  if (!spin_until([&] { return pending->finished; })) return Error{"the snapshot never arrived"};
  if (pending->surface == nullptr) return Error{"snapshot failed: " + pending->error};

  std::error_code made;
  std::filesystem::create_directories(png.parent_path(), made);
  if (made) return Error{"cannot create " + png.parent_path().string() + ": " + made.message()};
  const cairo_status_t written = cairo_surface_write_to_png(pending->surface, png.c_str());
  if (written != CAIRO_STATUS_SUCCESS) {
    return Error{"cannot write " + png.string() + ": " + cairo_status_to_string(written)};
  }
  return ok_status();
}

}  // namespace tovimera::testing
