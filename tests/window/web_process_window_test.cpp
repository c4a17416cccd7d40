// The main window's web process ending under the shell: the page is loaded
// again as at start-up and answers commands, each end leaves one line in the
// startup crash log, and a page that dies right after each reload is given
// up with the failure shown to the user.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "startup/crash_log.h"
#include "support/crash_log_messages.h"
#include "support/sandbox.h"
#include "window/window_harness.h"

namespace tovimera::testing {
namespace {

// WebKit's web processes that this test process started: they are its
// children, named (cut to 15 characters) after their program.
std::vector<pid_t> web_process_children() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{}) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;
    // "<pid> (<name>) <state> <parent> ...": the name may hold blanks.
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    const std::string comm = stat.substr(stat.find('(') + 1, name_end - stat.find('(') - 1);
    const std::string rest = stat.substr(name_end + 2);
    const pid_t parent = std::stoi(rest.substr(rest.find(' ') + 1));
    if (parent == getpid() && comm == "WebKitWebProces") found.push_back(pid);
  }
  return found;
}

std::string answer_after_reload(WebKitWebView* view) {
  return page_script_text(view, R"JS(return await window.__TOVIMERA__.invoke("echo", {n: 7});)JS");
}

void terminate_by_api(WebKitWebView* view) { webkit_web_view_terminate_web_process(view); }

using WebProcessWindowTest = ShellWindowTest;

TEST_F(WebProcessWindowTest, ThePageComesBackAfterItsWebProcessIsKilledOrCrashes) {
  struct Way {
    const char* name;
    std::function<void()> end;
    std::string logged;
  };
  const std::vector<Way> ways = {
      {"terminated through WebKit", [&] { terminate_by_api(view()); },
       "main window web process was killed: reloading the page"},
      {"SIGKILL, which WebKit reports as a crash",
       [] {
         const std::vector<pid_t> children = web_process_children();
         ASSERT_FALSE(children.empty()) << "no web process found among this process's children";
         for (const pid_t pid : children) ::kill(pid, SIGKILL);
       },
       "main window web process crashed: reloading the page"},
  };
  std::vector<std::string> logged;
  for (const Way& way : ways) {
    const int before = loads();
    ASSERT_NO_FATAL_FAILURE(way.end()) << way.name;
    ASSERT_TRUE(spin_until([&] { return loads() > before; })) << way.name << ": the page never came back";
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "tovimera://app/index.html") << way.name;
    // The bridge reaches the new web process: the page's commands work again.
    EXPECT_EQ(answer_after_reload(view()), R"({"n":7})") << way.name;
    logged.push_back(way.logged);
    EXPECT_TRUE(spin_until([&] { return logged_messages() == logged; }))
        << way.name << ": the crash log holds\n" << ::testing::PrintToString(logged_messages());
  }
  ASSERT_EQ(requests_.size(), ways.size());
  EXPECT_EQ(requests_.back().window_label, "main");
  EXPECT_TRUE(page_failures_.empty());
}

// A clock that stands still: every death comes right after the reload
// before it.
class QuickDeathWindowTest : public ShellWindowTest {
 protected:
  QuickDeathWindowTest() {
    page_clock_ = [] { return std::chrono::steady_clock::time_point{}; };
  }
};

TEST_F(QuickDeathWindowTest, APageThatDiesRightAfterEachReloadIsGivenUpAndTheFailureShown) {
  std::vector<std::string> logged;
  for (int reload = 1; reload <= 3; ++reload) {
    const int before = loads();
    terminate_by_api(view());
    ASSERT_TRUE(spin_until([&] { return loads() > before; })) << "reload " << reload << " never came";
    logged.push_back("main window web process was killed: reloading the page");
  }
  const int before = loads();
  terminate_by_api(view());
  const std::string gave_up =
      "main window web process was killed right after each of 3 reloads: reloading stopped";
  ASSERT_TRUE(spin_until([&] { return !page_failures_.empty(); })) << "no failure was shown";
  EXPECT_EQ(page_failures_, std::vector<std::string>{"托米拉页面反复意外退出，已停止重新加载。\n\n原因：" +
                                                    gave_up + "\n\n详细日志：" +
                                                    path_text(startup_crash_log_path())});
  logged.push_back(gave_up);
  EXPECT_EQ(logged_messages(), logged);
  // Once the user has seen it, the window that holds nothing usable closes.
  EXPECT_TRUE(spin_until([&] { return shell_->main_window() == nullptr; }));
  EXPECT_EQ(loads(), before);
}

}  // namespace
}  // namespace tovimera::testing
