/*
 * Checks an address against the external-link rule and only then passes it to a launcher; the real
 * launcher starts GIO's default handler.
 */
#include "shell/external_opener.h"

#include <gio/gio.h>

#include "shell_core/external_link.h"

namespace tovimera {

Status open_external_link(const std::string& url, const UriLauncher& launch) {
  if (!is_openable_external_link(url)) return Error{"external link not allowed: " + url};
  return launch(url);
}

Status launch_default_handler(const std::string& url) {
  GError* error = nullptr;
  // A failure that leaves no GError still yields an error, with "no handler" as its reason.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error != nullptr ? error->message : "no handler";
    g_clear_error(&error);
    return Error{"cannot open " + url + ": " + text};
  }
  return ok_status();
}

}  // namespace tovimera
