// The command table against a stand-in application: names found exactly,
// arguments decoded before anything runs, outcomes passed on unchanged.
#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <set>

#include "support/sandbox.h"
#include "updates/update_apply.h"
#include "updates/update_commands.h"

namespace tovimera {
namespace {

class StandInApp : public AppHandle {
 public:
  AppState& state() override { return state_; }
  std::shared_ptr<EventSink> event_sink() override { return events_; }

 private:
  AppState state_;
  std::shared_ptr<EventSink> events_ = std::make_shared<EventSink>(nullptr);
};

Result<Json> invoke(std::string name, Json args) {
  StandInApp app;
  return invoke_handler(CommandRequest{std::move(name), std::move(args), "main"}, app);
}

TEST(InvokeHandler, EveryNameIsNotFoundUntilCommandsAreInstalled) {
  StandInApp app;
  for (const char* name : {"get_status", "Get_Status", "", "command x", "CHECK_APP_UPDATE"}) {
    Result<Json> answer = invoke_handler(CommandRequest{name, Json::object(), "main"}, app);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), std::string("command ") + name + " not found");
  }
}

TEST(CommandTable, OneRowPerNameInTheDocumentedOrder) {
  std::vector<std::string_view> names;
  for (const CommandRow& row : command_table()) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"check_update_manifest", "apply_update_manifest",
                                                  "list_enterprise_portal_windows",
                                                  "check_app_update"}));
}

TEST(CommandTable, ArgumentsAreRefusedInTheStrictReadersWords) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::string prefix = "invalid args `source` for command `check_update_manifest`: ";
  const Case cases[] = {
      {Json::object(), prefix + "command check_update_manifest missing required key source"},
      {Json{{"Source", "x"}}, prefix + "command check_update_manifest missing required key source"},
      {Json{{"source", nullptr}}, prefix + "invalid type: null, expected a string"},
      {Json{{"source", 5}}, prefix + "invalid type: integer `5`, expected a string"},
      {Json{{"source", 12.5}}, prefix + "invalid type: floating point `12.5`, expected a string"},
      {Json{{"source", true}}, prefix + "invalid type: boolean `true`, expected a string"},
      {Json{{"source", Json::array()}}, prefix + "invalid type: sequence, expected a string"},
      {Json{{"source", Json::object()}}, prefix + "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    Result<Json> answer = invoke("check_update_manifest", c.args);
    ASSERT_FALSE(answer.ok()) << c.args.dump();
    EXPECT_EQ(answer.error(), c.error) << c.args.dump();
    EXPECT_EQ(answer.error_code(), ErrorCode::kInvalidInput);
  }
}

TEST(CommandTable, CommandsReachTheStateObjects) {
  StandInApp app;
  Result<Json> windows = invoke_handler(
      CommandRequest{"list_enterprise_portal_windows", Json{{"x", 1}}, "main"}, app);
  ASSERT_TRUE(windows.ok()) << windows.error();
  EXPECT_EQ(windows->dump(), "[]");
}

TEST(CommandTable, UpdateCommandsPassTheirOutcomeOnUnchanged) {
  // The same text, unchanged, as the operation gives it; extra keys ignored.
  const std::string missing = (testing::sandbox().root() / "none" / "latest.json").string();
  const Json args = Json{{"source", missing}, {"unused", 1}};
  EXPECT_EQ(invoke("check_update_manifest", args).error(), check_update_manifest(missing).error());
  EXPECT_EQ(invoke("apply_update_manifest", args).error(), apply_update_manifest(missing).error());

  testing::set_env("TOVIMERA_UPDATE_MANIFEST_URL", " \t ");
  EXPECT_EQ(invoke("check_app_update", Json{{"source", 5}}).error(),
            "update manifest source is required");
}

}  // namespace
}  // namespace tovimera
