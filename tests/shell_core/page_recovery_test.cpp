// When the main window's page is loaded again after its web process died,
// and when the shell stops and tells the user instead; read off a clock the
// test moves by hand.
#include "shell_core/page_recovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovimera {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::filesystem::path kLogPath = "/home/u/.local/TOVIMERA/logs/startup-crash.log";
constexpr char kReloading[] = "main window web process crashed: reloading the page";
constexpr char kGivingUp[] =
    "main window web process crashed right after each of 3 reloads: reloading stopped";

TEST(PageRecovery, ReloadsUntilThePageDiesRightAfterEachOfThreeReloads) {
  struct Case {
    const char* name;
    // When each death comes, from the first one on.
    std::vector<milliseconds> deaths;
    // The log message of each death, in order.
    std::vector<std::string> messages;
  };
  const std::vector<Case> cases = {
      {"deaths spaced apart", {seconds(0), seconds(60), seconds(120), seconds(180), seconds(240)},
       {kReloading, kReloading, kReloading, kReloading, kReloading}},
      {"each right after the reload before it", {seconds(0), seconds(1), seconds(2), seconds(3)},
       {kReloading, kReloading, kReloading, kGivingUp}},
      {"a page that ran a while starts the count again",
       {seconds(0), seconds(1), seconds(2), seconds(100), seconds(101), seconds(102), seconds(103)},
       {kReloading, kReloading, kReloading, kReloading, kReloading, kReloading, kGivingUp}},
      {"a page that lived the whole window counts as running",
       {seconds(0), seconds(15), seconds(30), seconds(45), seconds(60)},
       {kReloading, kReloading, kReloading, kReloading, kReloading}},
      {"just inside the window counts as right after",
       {milliseconds(0), milliseconds(14'999), milliseconds(29'998), milliseconds(44'997)},
       {kReloading, kReloading, kReloading, kGivingUp}},
  };
  for (const Case& c : cases) {
    std::chrono::steady_clock::time_point now{seconds(5000)};
    const auto start = now;
    PageRecovery recovery([&now] { return now; });
    std::vector<std::string> messages;
    for (const milliseconds death : c.deaths) {
      now = start + death;
      PageDeathOutcome outcome = recovery.on_death(WebProcessEnd::kCrashed, kLogPath);
      // Giving up and showing the dialog are one and the same.
      EXPECT_EQ(outcome.failure_dialog_text.has_value(), outcome.log_message == kGivingUp) << c.name;
      messages.push_back(outcome.log_message);
    }
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

TEST(PageRecovery, NamesTheReasonAndTheCrashLogInTheDialog) {
  struct Case {
    WebProcessEnd end;
    std::string reloading, giving_up;
  };
  const std::vector<Case> cases = {
      {WebProcessEnd::kCrashed, kReloading, kGivingUp},
      {WebProcessEnd::kOverMemoryLimit,
       "main window web process went over its memory limit: reloading the page",
       "main window web process went over its memory limit right after each of 3 reloads: "
       "reloading stopped"},
      {WebProcessEnd::kKilled, "main window web process was killed: reloading the page",
       "main window web process was killed right after each of 3 reloads: reloading stopped"},
  };
  for (const Case& c : cases) {
    // A clock that never moves: every death comes right after the reload.
    PageRecovery recovery([] { return std::chrono::steady_clock::time_point{}; });
    for (int reload = 0; reload <= kFailedReloadsBeforeGivingUp - 1; ++reload) {
      const PageDeathOutcome outcome = recovery.on_death(c.end, kLogPath);
      EXPECT_EQ(outcome.log_message, c.reloading);
      EXPECT_EQ(outcome.failure_dialog_text, std::nullopt);
    }
    const PageDeathOutcome last = recovery.on_death(c.end, kLogPath);
    EXPECT_EQ(last.log_message, c.giving_up);
    EXPECT_EQ(last.failure_dialog_text,
              "托米拉页面反复意外退出，已停止重新加载。\n\n原因：" + c.giving_up +
                  "\n\n详细日志：/home/u/.local/TOVIMERA/logs/startup-crash.log");
  }
}

TEST(PageRecovery, APortalWindowIsClosedWithItsLabelAndReasonLogged) {
  EXPECT_EQ(portal_process_end_message("enterprise-fakecorp", WebProcessEnd::kCrashed),
            "portal window enterprise-fakecorp web process crashed: closing the window");
  EXPECT_EQ(portal_process_end_message("enterprise-x", WebProcessEnd::kOverMemoryLimit),
            "portal window enterprise-x web process went over its memory limit: closing the window");
}

}  // namespace
}  // namespace tovimera
