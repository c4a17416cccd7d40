/*
 * Binds one web view's content manager to the command handler. Construction injects the bridge
 * script into the top frame at document start and registers two reply-capable message handlers,
 * one for commands and one for opening links. Each message is first checked against the view's
 * current address, then decoded and run with the app handle, or handed to open_external_link.
 * Every outcome, success or error, is encoded and sent back through the message's reply. The
 * destructor disconnects the signals, unregisters both handlers and drops the manager reference it
 * took.
 */
#include "shell/page_bridge.h"

#include <exception>

#include "commands/bridge_message.h"
#include "shell/bridge_script.h"
#include "shell/dispatch_fault.h"
#include "shell_core/packaged_uri.h"

namespace tovimera {
namespace {

// Takes ownership of a GLib-allocated string, copies it and frees it; null becomes empty.
std::string owned_text(gchar* text) {
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The answer travels as JSON text that the page parses: a JavaScript object
// handed across would not keep the record's key order.
void answer(JSCValue* message, WebKitScriptMessageReply* reply, const Result<Json>& outcome) {
  const std::string json = encode_bridge_answer(outcome);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// Runs a handler's body as a main-loop callback: a fault outside the command
// itself is kept for start-up to report, and the page still gets an answer.
template <typename Body>
gboolean answer_guarded(JSCValue* message, WebKitScriptMessageReply* reply, Body&& body) {
  // If the guarded body faults before answering, the reply is still finished with an error, so no
  // message is left unanswered.
  bool answered = false;
  run_guarded([&] {
    answer(message, reply, body());
    answered = true;
  });
  if (!answered) webkit_script_message_reply_return_error_message(reply, "unknown panic");
  return TRUE;
}

}  // namespace

PageBridge::PageBridge(WebKitWebView* view, std::string window_label, InvokeHandler handler,
                       AppHandle& app, UriLauncher launcher)
    : view_(view),
      manager_(WEBKIT_USER_CONTENT_MANAGER(
          g_object_ref(webkit_web_view_get_user_content_manager(view)))),
      window_label_(std::move(window_label)),
      handler_(std::move(handler)),
      app_(app),
      launcher_(std::move(launcher)) {
  // Added before any load, the script runs in the top frame ahead of the page's own scripts on
  // each load.
  WebKitUserScript* script = webkit_user_script_new(
      std::string(bridge_user_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_, script);
  webkit_user_script_unref(script);

  // A null world name registers the handler in the default script world, where page scripts run.
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_, kCommandHandlerName, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_, kOpenHandlerName, nullptr);
  // The detailed signal name limits each callback to its own handler's messages, and `this` as
  // user data is what the destructor disconnects by.
  g_signal_connect(manager_,
                   (std::string("script-message-with-reply-received::") + kCommandHandlerName).c_str(),
                   G_CALLBACK(on_command), this);
  g_signal_connect(manager_,
                   (std::string("script-message-with-reply-received::") + kOpenHandlerName).c_str(),
                   G_CALLBACK(on_open), this);
}

PageBridge::~PageBridge() {
  // Disconnecting first means no callback reaches this object once it is going, although the
  // manager may live on with the view.
  g_signal_handlers_disconnect_by_data(manager_, this);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kCommandHandlerName);
  webkit_user_content_manager_unregister_script_message_handler(manager_, kOpenHandlerName);
  // Drops the reference taken in the constructor.
  g_object_unref(manager_);
}

bool PageBridge::page_is_packaged() const {
  // The address is read at each message, so a page that has navigated off the packaged scheme is
  // refused at once.
  const gchar* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_packaged_uri(uri);
}

Result<Json> PageBridge::run_command(JSCValue* message) {
  if (!page_is_packaged()) return Error{kNotPackagedPageText};
  // The injected interface sends JSON text (keeps key order and number
  // forms); a raw caller may post the object itself.
  const std::string json = owned_text(jsc_value_is_string(message) ? jsc_value_to_string(message)
                                                                    : jsc_value_to_json(message, 0));
  Result<CommandRequest> request = decode_bridge_request(json, window_label_);
  if (!request) return std::move(request).take_error();
  // An exception must not unwind through WebKit's C frames; the page gets
  // its text instead.
  try {
    return handler_(*request, app_);
  } catch (const std::exception& fault) {
    return Error{fault.what()};
  } catch (...) {
    return Error{"unknown panic"};
  }
}

gboolean PageBridge::on_command(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer self) {
  // `self` is the PageBridge given at connection; the lambda defers the call so that it runs
  // inside run_guarded.
  return answer_guarded(message, reply,
                        [&] { return static_cast<PageBridge*>(self)->run_command(message); });
}

gboolean PageBridge::on_open(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self) {
  return answer_guarded(message, reply,
                        [&] { return static_cast<PageBridge*>(self)->open_link(message); });
}

Result<Json> PageBridge::open_link(JSCValue* message) {
  if (!page_is_packaged()) return Error{kNotPackagedPageText};
  // Only a string message counts as an address; anything else is answered with an error, not
  // converted.
  if (!jsc_value_is_string(message)) return Error{"open expects an address"};
  if (Status opened = open_external_link(owned_text(jsc_value_to_string(message)), launcher_);
      !opened) {
    return std::move(opened).take_error();
  }
  // Success carries JSON null, which is encoded and answered like any command result.
  return Json(nullptr);
}

}  // namespace tovimera
