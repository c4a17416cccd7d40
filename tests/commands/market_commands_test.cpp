// The four market commands through the invoke tool, in this process so the
// mirror host reaches the loopback mirror: the state built as the program
// builds it, the real command table, every answer and event line in the
// order sent, each accepted start followed to its task's final phase.
#include <gtest/gtest.h>

#include <sstream>

#include "market/configured_apps.h"
#include "market/mirror_fixture.h"
#include "support/sandbox.h"
#include "tools/invoke/invoke_session.h"

namespace tovimera {
namespace {

struct InvokeRun {
  int status = 0;
  std::vector<Json> lines;
  std::string diagnostics;
};

InvokeRun invoke_lines(const std::vector<Json>& requests) {
  std::string input;
  for (const Json& request : requests) input += request.dump() + "\n";
  std::istringstream in(input);
  std::ostringstream out, err;
  const char* const argv[] = {"invoke", "--market-wait-seconds", "60"};
  InvokeRun run;
  run.status = invoke::run_invoke_tool(3, argv, in, out, err);
  run.diagnostics = err.str();
  std::istringstream printed(out.str());
  for (std::string line; std::getline(printed, line);) run.lines.push_back(Json::parse(line));
  return run;
}

// The event lines, one word line each: "<app> <phase>", the progress
// records of one download shown once as "<app> downloading...".
std::vector<std::string> events_of(const std::vector<Json>& lines) {
  std::vector<std::string> events;
  for (const Json& line : lines) {
    if (!line.contains("event")) continue;
    const Json& task = line["payload"];
    const bool progress = task["downloaded_bytes"] != 0;
    std::string entry = task["app_id"].get<std::string>() + " " + task["phase"].get<std::string>() +
                        (progress ? "..." : "");
    if (progress && !events.empty() && events.back() == entry) continue;
    events.push_back(std::move(entry));
  }
  return events;
}

// The answer lines: each value, or the error text after "error: ". A
// worker's first events may come before or after the answer of its start:
// the tool prints what was sent by the time the command returned first.
std::vector<Json> answers_of(const std::vector<Json>& lines) {
  std::vector<Json> answers;
  for (const Json& line : lines) {
    if (line.contains("event")) continue;
    answers.push_back(line["ok"] == true ? line["value"]
                                         : Json("error: " + line["error"].get<std::string>()));
  }
  return answers;
}

// The payload of the first event in `phase`.
Json first_event(const std::vector<Json>& lines, std::string_view phase) {
  for (const Json& line : lines) {
    if (line.contains("event") && line["payload"]["phase"] == phase) return line["payload"];
  }
  ADD_FAILURE() << "no " << phase << " event";
  return Json::object();
}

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
  // Asked once the install ended: the latest record of the app.
  const Json installed = first_event(run.lines, "installed");
  EXPECT_EQ(installed["message"], "已安装并校验，等待登录后自动刷新配置");
  EXPECT_EQ(answers[2], Json::array({installed}));
  EXPECT_EQ(answers[3]["task"]["action"], "update");
  EXPECT_EQ(answers[4]["task"]["action"], "uninstall");
  EXPECT_EQ(answers[5], "error: unknown market app: claude");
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
