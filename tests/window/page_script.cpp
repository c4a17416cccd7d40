/*
 * Implements the helpers that drive a WebKit view by pumping the default GLib main context.
 * spin_until is the single wait loop, and run_page_script and load_and_wait both wait through it.
 * run_page_script starts WebKit's asynchronous script call, then spins until the callback marks a
 * shared Pending record finished. page_script_text flattens that result into one comparable
 * string. load_and_wait keeps a load-changed handler connected only while the caller's load runs.
 */
#include "window/page_script.h"

#include <gtk/gtk.h>

#include <memory>
#include <thread>

namespace tovimera::testing {

// The condition is tested before the deadline, so a condition that already holds returns true even
// with a zero deadline.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // This is a non-blocking iteration: when no source was ready, a 2 ms sleep keeps the loop from
    // spinning the processor at full speed.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Result<std::string> run_page_script(WebKitWebView* view, const std::string& body) {
  // Shared by the waiter and the callback: a waiter that gave up leaves the
  // callback a live object to write to.
  struct Pending {
    bool finished = false;
    Result<std::string> outcome = Error{"no result"};
  };
  const auto pending = std::make_shared<Pending>();
  // The page serialises the result itself: a value handed across would not
  // keep its key order.
  const std::string wrapped = "return JSON.stringify(await (async () => {" + body + "\n})());";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Adopts the heap copy of the shared pointer passed as user data, so it is freed on every
        // path out of the callback. The Pending stays alive even if the waiter already returned.
        const std::unique_ptr<std::shared_ptr<Pending>> owner(static_cast<std::shared_ptr<Pending>*>(data));
        Pending& p = **owner;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          p.outcome = Error{error != nullptr ? error->message : "script failed"};
          g_clear_error(&error);
        } else {
          // A non-string result falls back to the text "undefined"; for example, a body returning
          // undefined makes JSON.stringify yield undefined.
          gchar* json = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
          p.outcome = std::string(json != nullptr ? json : "undefined");
          g_free(json);
          g_object_unref(value);
        }
        p.finished = true;
      },
      new std::shared_ptr<Pending>(pending));
  // After a timeout the callback can still fire later, and it then writes only to the shared
  // Pending, never to this frame.
  if (!spin_until([&] { return pending->finished; })) return Error{"the page script did not answer within " + std::to_string(kWindowDeadline.count()) + " s"};
  return pending->outcome;
}

std::string page_script_text(WebKitWebView* view, const std::string& body) {
  Result<std::string> outcome = run_page_script(view, body);
  return outcome.ok() ? outcome.value() : "error: " + outcome.error();
}

bool load_and_wait(WebKitWebView* view, const std::function<void()>& start_load) {
  bool finished = false;
  // The handler writes through a pointer to the local flag, which is why it is disconnected before
  // returning.
  const gulong handler = g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
      }),
      &finished);
  start_load();
  const bool ok = spin_until([&] { return finished; });
  g_signal_handler_disconnect(view, handler);
  return ok;
}

}  // namespace tovimera::testing
