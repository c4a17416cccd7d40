/*
 * Answers a web view's script dialogs inside its script-dialog handler and records each one. A
 * confirmation is accepted only if its text equals the pending expectation, which is then cleared
 * so that one expectation accepts only one dialog.
 */
#include "e2e/script_dialogs.h"

namespace tovimera::testing {

ScriptDialogs::ScriptDialogs(WebKitWebView* view) : view_(view) {
  // The reference keeps the view alive until the destructor has disconnected the handler.
  g_object_ref(view_);
  handler_ = g_signal_connect(view_, "script-dialog", G_CALLBACK(on_dialog), this);
}

ScriptDialogs::~ScriptDialogs() {
  g_signal_handler_disconnect(view_, handler_);
  g_object_unref(view_);
}

gboolean ScriptDialogs::on_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* dialogs = static_cast<ScriptDialogs*>(self);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const gchar* message = webkit_script_dialog_get_message(dialog);
  Seen seen{type, message != nullptr ? message : "", false};
  // The text is checked first; only the expected confirmation goes ahead.
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    // With no expectation set, the comparison is unequal, so the confirmation is refused.
    seen.accepted = dialogs->expected_confirmation_ == seen.message;
    if (seen.accepted) dialogs->expected_confirmation_.reset();
    webkit_script_dialog_confirm_set_confirmed(dialog, seen.accepted);
  }
  dialogs->seen_.push_back(std::move(seen));
  return TRUE;  // answered here: no dialog window opens
}

}  // namespace tovimera::testing
