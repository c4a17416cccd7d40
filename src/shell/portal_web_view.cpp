/*
 * Builds a web view for portal pages on a fresh web context with its own data and cache folders, a
 * handler that cancels every download, and a new content manager. A decide-policy handler lets a
 * navigation proceed only to addresses that is_portal_navigation accepts. It ignores every
 * new-window request and every response whose MIME type the view cannot display. Other decisions
 * keep WebKit's default.
 */
#include "shell/portal_web_view.h"

#include "shell_core/portal_address.h"

namespace tovimera {
namespace {

// Valid only for navigation and new-window decisions, whose object is a navigation policy
// decision.
const gchar* navigation_target(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

gboolean decide_portal_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      const gchar* target = navigation_target(decision);
      // FALSE leaves the decision to WebKit's default, which lets the navigation proceed.
      if (target != nullptr && is_portal_navigation(target)) return FALSE;
      // Not logged: a refused address may carry a ticket.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // WebKit would turn a response it cannot show into a download.
      if (webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        return FALSE;
      }
      webkit_policy_decision_ignore(decision);
      return TRUE;
  }
  // Reached only for decision types not listed above; they keep the default handling.
  return FALSE;
}

}  // namespace

WebKitWebView* create_portal_web_view(const std::filesystem::path& data_dir,
                                      const std::filesystem::path& cache_dir) {
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                      "base-cache-directory", cache_dir.c_str(), nullptr);
  // Each call makes a new context, so each portal view's storage stays apart from the packaged
  // pages and from other portal views.
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // Whatever a page starts as a download (a link with "download", a script)
  // is stopped here.
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, nullptr));
  // The view holds its own reference to the new manager, which has no scripts and no message
  // handlers.
  g_object_unref(manager);
  g_object_unref(context);  // the view keeps its own reference
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_portal_policy), nullptr);
  return view;
}

}  // namespace tovimera
