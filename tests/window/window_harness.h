// Drives a real shell window under Xvfb: spins the GTK main loop until a
// condition holds (with a deadline, so a broken page fails instead of hanging)
// and runs page script, awaiting its promise.
#ifndef TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_
#define TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk_shell.h"

namespace tovimera::testing {

inline constexpr std::chrono::seconds kWindowDeadline{20};

// Iterates the main loop until `done` holds; false when the deadline passed.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = kWindowDeadline);

// Runs `body` as an async function in the page and gives its result as JSON
// text, or the exception's message as the error.
Result<std::string> run_page_script(WebKitWebView* view, const std::string& body);

// The script's JSON result, or "error: " + its message; for comparisons.
std::string page_script_text(WebKitWebView* view, const std::string& body);

// Loads `uri` (or HTML with a base address) and waits for the load to finish.
bool load_and_wait(WebKitWebView* view, const std::function<void()>& start_load);

// The main window of a built shell whose page has loaded, with a command
// handler that answers "echo" with its arguments, "fail" with the text of
// `text` and "record" with a fixed record (recording the first two), a launcher that records instead of starting anything, and the
// unchanged handler for every other name. A fixture that fills `answers_`
// before SetUp (in its constructor) has those commands answered with the
// given outcome and recorded, from the page's first load on.
class ShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  WebKitWebView* view() const { return shell_->main_view(); }
  std::vector<std::string> launched() const;
  int loads() const { return loads_; }

  std::unique_ptr<GtkDesktopShell> shell_;
  AppState state_;
  std::vector<CommandRequest> requests_;
  std::map<std::string, Result<Json>> answers_;

 private:
  mutable std::mutex launched_mutex_;
  std::vector<std::string> launched_;
  int loads_ = 0;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_
