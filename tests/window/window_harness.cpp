#include "window/window_harness.h"

#include <gtk/gtk.h>

#include "commands/command_table.h"
#include "support/page_requests.h"

namespace tovimera::testing {

void ShellWindowTest::SetUp() {
  ShellOptions options;
  options.launch_external = [this](const std::string& url) {
    std::lock_guard lock(launched_mutex_);
    launched_.push_back(url);
    return ok_status();
  };
  options.on_page_loaded = [this](WebKitWebView*) { ++loads_; };
  options.show_page_failure = [this](const std::string& text) { page_failures_.push_back(text); };
  options.page_clock = [this] { return page_clock_(); };
  shell_ = std::make_unique<GtkDesktopShell>(std::move(options));
  InvokeHandler handler = [this](const CommandRequest& request, AppHandle& app) -> Result<Json> {
    if (const auto answer = answers_.find(request.name); answer != answers_.end()) {
      requests_.push_back(request);
      return answer->second;
    }
    // The page starts a Codex install by itself a moment after it sees no
    // usable Codex. A real task would run a market worker beside the test,
    // whose events the page and the test's own listeners would get at a
    // time of the machine's choosing: window tests start no task.
    if (request.name.starts_with("market_start_")) return Error{kMarketTaskRefusedText};
    if (request.name == "echo" || request.name == "fail") requests_.push_back(request);
    if (request.name == "echo") return testing::args_tree(request);
    if (request.name == "fail") return Error{testing::args_tree(request).value("text", "")};
    if (request.name == "record") {
      return Json{{"state", "Stopped"}, {"quota_remaining", nullptr}, {"z", 1}, {"a", 2.5}};
    }
    return invoke_handler(request, app);
  };
  Status built = shell_->build(state_, handler);
  ASSERT_TRUE(built.ok()) << built.error();
  ASSERT_TRUE(spin_until([this] { return loads_ > 0; })) << "the packaged page never loaded";
}

std::vector<std::string> ShellWindowTest::launched() const {
  std::lock_guard lock(launched_mutex_);
  return launched_;
}

}  // namespace tovimera::testing
