#include "startup/desktop_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/crash_log_messages.h"
#include "support/page_requests.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::logged_messages;

// A shell whose build and event loop do what the test says, and whose
// dialog records its text instead of showing it.
class ScriptedShell : public DesktopShell, public AppHandle {
 public:
  std::function<Status()> on_build = [] { return ok_status(); };
  std::function<void()> on_run = [] {};
  std::vector<std::string> dialogs;
  InvokeHandler handler;
  AppState* app_state = nullptr;
  std::shared_ptr<EventSink> events = std::make_shared<EventSink>(nullptr);
  bool ran = false;

  Status build(AppState& state, InvokeHandler invoke) override {
    app_state = &state;
    handler = std::move(invoke);
    return on_build();
  }
  void run(RunEventHandler on_run_event) override {
    ran = true;
    on_run();
    on_run_event(*this, RunEvent{RunEvent::Kind::kWindowCloseRequested, "main"});
  }
  void show_startup_failure_dialog(const std::string& text) override { dialogs.push_back(text); }
  AppState& state() override { return *app_state; }
  std::shared_ptr<EventSink> event_sink() override { return events; }
};

fs::path crash_log() {
  return fs::path(std::getenv("LOCALAPPDATA")) / "TOVIMERA/logs/startup-crash.log";
}

TEST(RunDesktop, RunsTheEventLoopAfterASuccessfulBuild) {
  ScriptedShell shell;
  EXPECT_EQ(run_desktop(shell), 0);
  EXPECT_TRUE(shell.ran);
  EXPECT_TRUE(shell.dialogs.empty());
  EXPECT_EQ(logged_messages(), std::vector<std::string>{"starting tovimera desktop"});
}

TEST(RunDesktop, AnUnwritableCrashLogNeitherStopsStartUpNorShowsADialog) {
  // "logs" is a file, so the log folder cannot be made, even as root.
  const fs::path local = testing::sandbox().root() / "blocked";
  testing::write_file(local / "TOVIMERA" / "logs", "not a folder");
  testing::set_env("LOCALAPPDATA", local.string());
  ScriptedShell shell;
  EXPECT_EQ(run_desktop(shell), 0);
  EXPECT_TRUE(shell.ran);
  EXPECT_TRUE(shell.dialogs.empty());
}

TEST(RunDesktop, InstalledHandlerReachesTheStateBuiltAtStartUp) {
  ScriptedShell shell;
  Result<Json> status = Json(nullptr);
  Result<Json> unknown = Json(nullptr);
  shell.on_run = [&] {
    status = shell.handler(testing::page_call("get_status"), shell);
    unknown = shell.handler(testing::page_call("no_such_command"), shell);
  };
  ASSERT_EQ(run_desktop(shell), 0);
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["state"], "Stopped");
  EXPECT_EQ((*status)["log_path"],
            (testing::sandbox().home() / ".tovimera/logs/orchestrator.log").string());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "command no_such_command not found");
}

TEST(RunDesktop, BuildFailureLogsOneLineShowsTheDialogAndExitsWithOne) {
  ScriptedShell shell;
  shell.on_build = [] { return Status(Error{"Cannot open display: "}); };
  EXPECT_EQ(run_desktop(shell), 1);
  EXPECT_FALSE(shell.ran);
  EXPECT_EQ(logged_messages(),
            (std::vector<std::string>{
                "starting tovimera desktop",
                "startup error: error while building tovimera app: Cannot open display: "}));
  ASSERT_EQ(shell.dialogs.size(), 1u);
  EXPECT_EQ(shell.dialogs[0],
            "托米拉启动失败。\n\n原因：error while building tovimera app: Cannot open display: "
            "\n\n如果当前是 Windows 10，请确认已安装 Microsoft Edge WebView2 "
            "Runtime。详细日志：" +
                crash_log().string());
}

TEST(RunDesktop, FaultsAreLoggedAndShownWithTheirTextOrUnknownPanic) {
  struct Case {
    std::function<void()> fault;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { throw std::runtime_error("window vanished"); }, "window vanished"},
      {[] { throw 42; }, "unknown panic"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(crash_log());
    for (bool in_loop : {false, true}) {
      ScriptedShell shell;
      if (in_loop) {
        shell.on_run = c.fault;
      } else {
        shell.on_build = [&]() -> Status {
          c.fault();
          return ok_status();
        };
      }
      EXPECT_EQ(run_desktop(shell), 1) << c.message;
      ASSERT_EQ(shell.dialogs.size(), 1u);
      EXPECT_EQ(shell.dialogs[0], "托米拉启动时发生异常。\n\n异常：" + c.message +
                                      "\n\n详细日志：" + crash_log().string());
    }
    EXPECT_EQ(logged_messages(),
              (std::vector<std::string>{"starting tovimera desktop", "startup panic: " + c.message,
                                        "starting tovimera desktop", "startup panic: " + c.message}));
  }
}

}  // namespace
}  // namespace tovimera
