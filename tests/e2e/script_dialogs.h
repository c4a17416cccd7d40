// Answers the page's script dialogs through WebKit's script-dialog signal,
// as the user would: a confirmation is accepted only when its text is the
// one the run expects next, and refused otherwise. Every dialog is recorded
// so the run can tell which ones the page showed.
#ifndef TOVIMERA_TESTS_E2E_SCRIPT_DIALOGS_H_
#define TOVIMERA_TESTS_E2E_SCRIPT_DIALOGS_H_

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

namespace tovimera::testing {

class ScriptDialogs {
 public:
  // Answers the dialogs of `view` from now on; the view must outlive this
  // object or the handler is disconnected first.
  explicit ScriptDialogs(WebKitWebView* view);
  ~ScriptDialogs();
  ScriptDialogs(const ScriptDialogs&) = delete;
  ScriptDialogs& operator=(const ScriptDialogs&) = delete;

  // The next confirmation with exactly this text is accepted.
  void expect_confirmation(std::string text) { expected_confirmation_ = std::move(text); }

  struct Seen {
    WebKitScriptDialogType type;
    std::string message;
    bool accepted;
  };
  const std::vector<Seen>& seen() const { return seen_; }

 private:
  static gboolean on_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);

  WebKitWebView* view_;
  gulong handler_ = 0;
  std::optional<std::string> expected_confirmation_;
  std::vector<Seen> seen_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_SCRIPT_DIALOGS_H_
