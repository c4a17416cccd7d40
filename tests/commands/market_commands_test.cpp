// The four market commands through the invoke tool, in this process so the
// mirror host reaches the loopback mirror: the state built as the program
// builds it, the real command table, every answer and event line in the
// order sent, each accepted start followed to its task's final phase.
#include <gtest/gtest.h>

#include "invoke_lines.h"
#include "market/configured_apps.h"
#include "market/mirror_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::answers_of;
using testing::events_of;
using testing::first_event;
using testing::invoke_lines;
using testing::InvokeRun;

TEST(MarketCommands, InstallUpdateAndUninstallThroughTheInvokeTool) {
  testing::set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  testing::kMirroredClaude.offer("claude code executable");
  testing::Mirror mirror =
      testing::mirror_replying(testing::http_reply("200 OK", "claude code executable"));

  const InvokeRun run = invoke_lines({
      Json{{"cmd", "market_tasks"}, {"ignored", 1}},
      Json{{"cmd", "market_start_install"}, {"appId", " Claude-Code "}},
      Json{{"cmd", "market_tasks"}},
      Json{{"cmd", "market_start_update"}, {"appId", "claude_code"}},
      Json{{"cmd", "market_start_uninstall"}, {"appId", "ClaudeCode"}},
      Json{{"cmd", "market_start_install"}, {"appId", "claude"}},
  });
  EXPECT_EQ(run.status, 1) << "the last request is refused";
  EXPECT_EQ(run.diagnostics, "");
  EXPECT_EQ(events_of(run.lines), (std::vector<std::string>{
                                      "claude_code queued",
                                      "claude_code checking_local",
                                      "claude_code downloading...",
                                      "claude_code verifying",
                                      "claude_code ready_to_install",
                                      "claude_code installed",
                                      "claude_code queued",
                                      "claude_code downloading",
                                      "claude_code downloading...",
                                      "claude_code verifying",
                                      "claude_code ready_to_install",
                                      "claude_code installed",
                                      "claude_code queued",
                                      "claude_code uninstalling",
                                      "claude_code uninstalled",
                                  }));
  const std::vector<Json> answers = answers_of(run.lines);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], Json::array());
  // The queued record went out before the answer that carries it.
  ASSERT_TRUE(run.lines[1].contains("event"));
  EXPECT_EQ(run.lines[1]["payload"]["phase"], "queued");
  EXPECT_EQ(answers[1]["accepted"], true);
  EXPECT_EQ(answers[1]["task"], run.lines[1]["payload"]);
  // Asked once the install ended: the latest record of the app. Nobody is
  // signed in, so the orchestrator wrote no profile.
  const Json installed = first_event(run.lines, "installed");
  EXPECT_EQ(installed["message"], "已安装；登录后会自动写入托米拉配置");
  EXPECT_EQ(answers[2], Json::array({installed}));
  EXPECT_EQ(answers[3]["task"]["action"], "update");
  EXPECT_EQ(answers[4]["task"]["action"], "uninstall");
  EXPECT_EQ(answers[5], "error: unknown market app: claude");
}

// The page asks for the status as soon as a task has ended, well inside the
// orchestrator's rescan window: it sees the app as the task left it.
TEST(MarketCommands, TheStatusRightAfterATaskShowsWhatItChanged) {
  testing::set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  testing::kMirroredClaude.offer("claude code executable");
  testing::Mirror mirror =
      testing::mirror_replying(testing::http_reply("200 OK", "claude code executable"));

  const InvokeRun run = invoke_lines({
      Json{{"cmd", "get_status"}},
      Json{{"cmd", "market_start_install"}, {"appId", "claude_code"}},
      Json{{"cmd", "get_status"}},
      Json{{"cmd", "market_start_uninstall"}, {"appId", "claude_code"}},
      Json{{"cmd", "get_status"}},
  });
  EXPECT_EQ(run.status, 0) << run.diagnostics;
  const std::vector<Json> answers = answers_of(run.lines);
  ASSERT_EQ(answers.size(), 5u);
  std::vector<std::string> claude;
  for (size_t i : {0, 2, 4}) {
    for (const Json& bundle : answers[i]["market_bundles"]) {
      if (bundle["app_id"] != "claude_code") continue;
      claude.push_back(std::string(bundle["prepared"] ? "prepared" : "not prepared") +
                       (bundle["launch_ready"] ? ", launch ready" : ""));
    }
  }
  EXPECT_EQ(claude, (std::vector<std::string>{"not prepared", "prepared, launch ready", "not prepared"}));
}

TEST(MarketCommands, RefusedArgumentsStartNothing) {
  const InvokeRun run = invoke_lines({
      Json{{"cmd", "market_start_uninstall"}, {"app_id", "codex"}},
      Json{{"cmd", "market_start_install"}, {"appId", nullptr}},
      Json{{"cmd", "market_start_update"}, {"appId", ""}},
      Json{{"cmd", "market_tasks"}},
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(events_of(run.lines).empty());
  EXPECT_EQ(answers_of(run.lines),
            (std::vector<Json>{
                "error: invalid args `appId` for command `market_start_uninstall`: command "
                "market_start_uninstall missing required key appId",
                "error: invalid args `appId` for command `market_start_install`: invalid type: "
                "null, expected a string",
                "error: unknown market app: ",
                Json::array(),
            }));
}

TEST(MarketCommands, AFailedTaskEndsTheWaitWithItsRecord) {
  const InvokeRun run = invoke_lines({
      Json{{"cmd", "market_start_update"}, {"appId", "dravik"}},
      Json{{"cmd", "market_start_uninstall"}, {"appId", "dravik"}},
  });
  EXPECT_EQ(run.status, 0) << run.diagnostics;
  EXPECT_EQ(
      events_of(run.lines),
      (std::vector<std::string>{"dravik queued", "dravik downloading", "dravik failed",
                                "dravik queued", "dravik uninstalling", "dravik not_installed"}));
  EXPECT_EQ(first_event(run.lines, "failed")["message"],
            "更新任务失败：Dravik 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单");
  EXPECT_EQ(answers_of(run.lines).size(), 2u);
}

}  // namespace
}  // namespace tovimera
