// The end-to-end run: the real shell, the real packaged page and the real
// state objects, started the way the program's main starts them, in a
// sandbox home against a loopback account service and a loopback mirror,
// under Xvfb. One scenario drives the page as a user would and checks what
// the app did. The exit status is 0 only when the event loop ended and every
// step passed.
//
//   e2e_tests [--screenshot-dir DIR]
//
// --screenshot-dir  where the snapshot of the market with the installs done
//                   is written (market-installed.png); none without it
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/e2e_world.h"
#include "e2e/scenario.h"
#include "shell/gtk_shell.h"
#include "startup/app_data_folders.h"
#include "startup/desktop_startup.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"

namespace tovimera::testing {
namespace {

using namespace std::chrono_literals;

// The page's first load, then every step's budget, then the loop's end:
// past this the run has hung, and the watchdog ends it.
constexpr std::chrono::seconds kFirstLoadLimit = 90s;
constexpr std::chrono::seconds kRunLimit = 450s;

// Ends the process with a clear line if the run has not finished in time.
class Watchdog {
 public:
  explicit Watchdog(const Scenario& scenario)
      : thread_([this, &scenario] {
          std::unique_lock lock(mutex_);
          if (done_cv_.wait_for(lock, kRunLimit, [this] { return done_; })) return;
          std::fprintf(stderr, "e2e: FAILED: no end after %lld s; last step: %s\n",
                       static_cast<long long>(kRunLimit.count()), scenario.current_step().c_str());
          std::fflush(nullptr);
          ::_exit(1);
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

int report(const Scenario& scenario, int desktop_status, const std::vector<std::string>& launched) {
  for (const std::string& step : scenario.passed()) std::printf("e2e: ok    %s\n", step.c_str());
  bool passed = scenario.all_passed();
  if (const std::optional<std::string> failure = scenario.failure()) {
    std::printf("e2e: FAILED %s\n", failure->c_str());
    passed = false;
  }
  if (desktop_status != 0) {
    std::printf("e2e: FAILED the app ended with status %d\n", desktop_status);
    passed = false;
  }
  // One dialog was expected: the uninstall confirmation, accepted.
  if (scenario.all_passed() && scenario.dialogs().size() != 1) {
    std::printf("e2e: FAILED the page showed %zu script dialogs, expected one\n", scenario.dialogs().size());
    passed = false;
  }
  for (const std::string& url : launched) {
    std::printf("e2e: FAILED the app opened %s outside\n", url.c_str());
    passed = false;
  }
  if (const std::optional<std::filesystem::path> png = scenario.screenshot()) {
    std::printf("e2e: screenshot %s\n", png->c_str());
  }
  std::printf(passed ? "e2e: passed\n" : "e2e: failed\n");
  return passed ? 0 : 1;
}

int run_end_to_end(std::optional<std::filesystem::path> screenshot_dir) {
  // The home and the environment first: GLib reads the folders once.
  Sandbox sandbox;
  install_loopback_only_dialer();
  // As the program's main does, before anything else reads them.
  provide_app_data_folders();
  EndToEndWorld world;
  Scenario scenario(world, std::move(screenshot_dir));
  std::vector<std::string> launched;
  int desktop_status = 1;
  {
    Watchdog watchdog(scenario);
    ShellOptions options;
    // Nothing opens outside the run; what would have is recorded.
    options.launch_external = [&launched](const std::string& url) {
      launched.push_back(url);
      return ok_status();
    };
    options.on_page_loaded = [&scenario](WebKitWebView*) { scenario.on_page_loaded(); };
    GtkDesktopShell shell(std::move(options));
    scenario.attach(shell);
    scenario.fail_unless_started_within(kFirstLoadLimit);
    desktop_status = run_desktop(shell);
  }
  return report(scenario, desktop_status, launched);
}

}  // namespace
}  // namespace tovimera::testing

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> screenshot_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--screenshot-dir" && i + 1 < argc) {
      screenshot_dir = std::filesystem::absolute(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: e2e_tests [--screenshot-dir DIR]\n");
      return 2;
    }
  }
  const int status = tovimera::testing::run_end_to_end(std::move(screenshot_dir));
  // Leave as the program does: a market worker may still be unwinding.
  std::fflush(nullptr);
  ::_exit(status);
}
