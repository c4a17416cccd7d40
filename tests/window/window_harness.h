// Drives a real shell window under Xvfb through the page-script helpers.
#ifndef TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_
#define TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/gtk_shell.h"
#include "window/page_script.h"

namespace tovimera::testing {

// What the harness answers a market task start with.
inline constexpr char kMarketTaskRefusedText[] = "window tests start no market task";

// The main window of a built shell whose page has loaded, with a command
// handler that answers "echo" with its arguments, "fail" with the text of
// `text` and "record" with a fixed record (recording the first two), refuses
// every market task start, a launcher that records instead of starting
// anything, and the unchanged handler for every other name. A fixture that fills `answers_`
// before SetUp (in its constructor) has those commands answered with the
// given outcome and recorded, from the page's first load on. The page
// failure the shell would show in a modal dialog is recorded in
// `page_failures_` instead, and the shell reads `page_clock_` (the real clock
// unless the fixture sets another first) to tell quick page deaths.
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
  std::vector<std::string> page_failures_;
  PageRecovery::Clock page_clock_ = std::chrono::steady_clock::now;

 private:
  mutable std::mutex launched_mutex_;
  std::vector<std::string> launched_;
  int loads_ = 0;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_WINDOW_WINDOW_HARNESS_H_
