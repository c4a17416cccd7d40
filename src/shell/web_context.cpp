/*
 * Creates the web context for packaged pages. Website data and cache live under tovimera/webview
 * in the XDG data and cache homes. The packaged scheme is registered with a handler that serves
 * embedded assets, and is marked secure and CORS-enabled. Each request on that scheme is mapped to
 * an asset key, read from the embedded files and returned as a memory stream with the key's MIME
 * type. Any failure finishes the request with a GIO error instead.
 */
#include "shell/web_context.h"

#include <filesystem>
#include <string>

#include "shell/dispatch_fault.h"
#include "shell_core/packaged_assets.h"
#include "shell_core/packaged_uri.h"
#include "startup/app_data_folders.h"

namespace tovimera {
namespace {

// WebKit does not take ownership of the error, so it is freed right after the request is finished.
void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> key = packaged_asset_key(uri);
  // An address with no asset key is reported like a missing file, as not found.
  Result<std::string> content =
      key ? read_embedded_file(packaged_assets(), *key) : Result<std::string>(Error{"not a packaged address: " + uri});
  if (!content) return finish_with_error(request, G_IO_ERROR_NOT_FOUND, content.error().c_str());
  const gssize size = static_cast<gssize>(content->size());
  // Moving the content to the heap lets GBytes point at it without a copy; the free function
  // deletes the string when the last reference to the bytes is dropped.
  auto* owned = new std::string(std::move(content).value());
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, size, std::string(asset_mime_type(*key)).c_str());
  g_object_unref(stream);
  // The stream keeps its own reference to the bytes, so the string lives until the stream is
  // released.
  g_bytes_unref(bytes);
}

// A main-loop callback: a fault is kept for start-up to report, and the
// request is still answered so the page never waits on it.
void serve_packaged_asset(WebKitURISchemeRequest* request, gpointer) {
  bool served = false;
  run_guarded([&] {
    serve_asset(request);
    served = true;
  });
  if (!served) finish_with_error(request, G_IO_ERROR_FAILED, "packaged asset could not be served");
}

// For example, a base of /data gives /data/tovimera/webview.
std::string under(const std::filesystem::path& base) { return (base / "tovimera" / "webview").string(); }

}  // namespace

WebKitWebContext* create_packaged_web_context() {
  // Not GLib's folders: GLib reads the environment once per process, the
  // rest of the program at each use.
  const std::string data = under(xdg_data_home());
  const std::string cache = under(xdg_cache_home());
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);

  const std::string scheme(kPackagedScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_packaged_asset, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure status lets the scheme's pages use features that need a secure origin; the CORS flag
  // lets cross-origin requests reach it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

}  // namespace tovimera
