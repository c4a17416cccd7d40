/*
 * Connects a decide-policy handler that lets a view follow only navigation actions to packaged
 * addresses. Every other navigation, and every new-window request, is ignored and its address
 * handed to open_external_link with the caller's launcher. The launcher pointer travels as the
 * signal's user data, so it must outlive the view.
 */
#include "shell/navigation_guard.h"

#include <cstdio>
#include <string>

#include "shell/dispatch_fault.h"
#include "shell_core/packaged_uri.h"

namespace tovimera {
namespace {

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer launcher_pointer) {
  // Only navigation and new-window decisions are judged here; FALSE leaves the rest to other
  // handlers.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses keep WebKit's default handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool allowed = false;
  run_guarded([&] {
    const std::string target = uri != nullptr ? uri : "";
    // A new-window request is never followed, even to a packaged address; it goes to
    // open_external_link instead.
    allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_packaged_uri(target);
    if (allowed) return;
    const auto& launch = *static_cast<const UriLauncher*>(launcher_pointer);
    if (Status opened = open_external_link(target, launch); !opened) {
      std::fprintf(stderr, "navigation refused: %s\n", opened.error().c_str());
    }
  });
  // Decided after the guarded part: a fault there refuses the navigation.
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  // TRUE stops further handlers, since the decision has already been made.
  return TRUE;
}

}  // namespace

void install_navigation_guard(WebKitWebView* view, const UriLauncher* launch) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy),
                   const_cast<UriLauncher*>(launch));
}

}  // namespace tovimera
