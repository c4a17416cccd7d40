// The four market commands through the real command table: the start
// answers, the events a task sends to the page in order, the task list.
#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "market/configured_apps.h"
#include "market/market_task_fixtures.h"
#include "market/mirror_fixture.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

class StandInApp : public AppHandle {
 public:
  AppState& state() override { return state_; }
  std::shared_ptr<EventSink> event_sink() override { return events.sink; }

  testing::RecordingSink events;

 private:
  AppState state_;
};

Result<Json> invoke(StandInApp& app, std::string name, Json args = Json::object()) {
  return invoke_handler(CommandRequest{std::move(name), std::move(args), "main"}, app);
}

TEST(MarketCommands, InstallSendsEveryPhaseThenTheTaskIsListed) {
  testing::set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  testing::kMirroredClaude.offer("claude");
  testing::Mirror mirror = testing::mirror_replying(testing::http_reply("200 OK", "claude"));
  StandInApp app;
  Result<Json> listed = invoke(app, "market_tasks", Json{{"ignored", 1}});
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed->dump(), "[]");

  Result<Json> started = invoke(app, "market_start_install", Json{{"appId", " Claude-Code "}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ((*started)["accepted"], true);
  EXPECT_EQ((*started)["task"]["phase"], "queued");
  const std::vector<Json> events = app.events.until_final("claude_code");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), (*started)["task"]) << "the queued record went out before the answer";
  EXPECT_EQ(testing::phases_of(events),
            (std::vector<std::string>{"queued", "checking_local", "downloading...", "verifying",
                                      "ready_to_install", "installed"}));
  EXPECT_EQ(events.back()["message"], "已安装并校验，等待登录后自动刷新配置");

  listed = invoke(app, "market_tasks");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(*listed, Json::array({events.back()}));
}

TEST(MarketCommands, UpdateAndUninstallReachTheManager) {
  StandInApp app;
  Result<Json> started = invoke(app, "market_start_uninstall", Json{{"appId", "dravik"}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ((*started)["task"]["action"], "uninstall");
  EXPECT_EQ(testing::phases_of(app.events.until_final("dravik")),
            (std::vector<std::string>{"queued", "uninstalling", "not_installed"}));

  started = invoke(app, "market_start_update", Json{{"appId", "dravik"}});
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ((*started)["task"]["action"], "update");
  const std::vector<Json> events = app.events.until_final("dravik");
  EXPECT_EQ(events.back()["phase"], "failed");
  EXPECT_EQ(events.back()["message"],
            "更新任务失败：Dravik 尚未上架托米拉组件源，请先将安装包及其 sha256 加入镜像清单");
}

TEST(MarketCommands, RefusedRequests) {
  StandInApp app;
  const struct {
    const char* name;
    Json args;
    const char* error;
  } cases[] = {
      {"market_start_install", Json{{"appId", "claude"}}, "unknown market app: claude"},
      {"market_start_update", Json{{"appId", ""}}, "unknown market app: "},
      {"market_start_uninstall", Json{{"app_id", "codex"}},
       "invalid args `appId` for command `market_start_uninstall`: command "
       "market_start_uninstall missing required key appId"},
      {"market_start_install", Json{{"appId", nullptr}},
       "invalid args `appId` for command `market_start_install`: invalid type: null, expected a "
       "string"},
  };
  for (const auto& c : cases) {
    const Result<Json> answer = invoke(app, c.name, c.args);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(app.events.take().empty());
  EXPECT_EQ(invoke(app, "market_tasks")->dump(), "[]");
}

}  // namespace
}  // namespace tovimera
