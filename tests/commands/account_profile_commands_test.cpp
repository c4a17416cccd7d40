// The account and profile commands through the invoke tool, with the state
// built as the program builds it: each row passes its page keys to its body
// (the fake account service sees them), answers the body's record, and an
// install through the market ends with the app's managed profile written
// for the signed-in account.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fake-account-server/fake_account_service.h"
#include "codex/codex_homes.h"
#include "invoke_lines.h"
#include "market/configured_apps.h"
#include "market/mirror_fixture.h"
#include "orchestrator/orchestrator_log.h"
#include "profiles/market_profile.h"
#include "support/child_run.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::answers_of;
using testing::FakeAccountService;
using testing::first_event;
using testing::invoke_lines;
using testing::InvokeRun;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

std::vector<std::string> endpoints_of(const FakeAccountService& service) {
  std::vector<std::string> endpoints;
  for (const auto& request : service.requests()) endpoints.push_back(request.endpoint);
  return endpoints;
}

bool body_has(const FakeAccountService& service, size_t index, const std::string& member) {
  return service.requests().at(index).body.find(member) != std::string::npos;
}

// A FIFO in the log's place never hangs a command (with the state lock
// held): the command answers with the log's path and the operating
// system's words, and the next command still gets the lock.
TEST(AccountCommands, AFifoInPlaceOfTheLogIsAnErrorNotAHang) {
  FakeAccountService service;
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", service.base_url());
  const std::filesystem::path log = orchestrator_log_path();
  std::filesystem::create_directories(log.parent_path());
  ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
  const InvokeRun run = invoke_lines({
      Json{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-1"}},
      Json{{"cmd", "get_status"}},
  });
  const std::vector<Json> answers = answers_of(run.lines);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0],
            "error: failed to write " + log.string() + ": No such device or address (os error 6)");
  ASSERT_TRUE(answers[1].is_object()) << answers[1].dump();
  EXPECT_EQ(answers[1]["authenticated"], true);
}

TEST(AccountCommands, EveryRowReachesTheServiceWithThePagesKeys) {
  FakeAccountService service;
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", service.base_url());
  const InvokeRun run = invoke_lines({
      Json{{"cmd", "send_sms_code"}, {"phone", "13900001111"}, {"scene", "register"}},
      Json{{"cmd", "set_profile"}, {"profile", "plus"}},
      Json{{"cmd", "register"},
           {"phone", "13900001111"},
           {"password", "Secret-pass-1"},
           {"smsCode", "135790"}},
      Json{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-2"}},
      Json{{"cmd", "reset_password"},
           {"phone", "13900001111"},
           {"smsCode", "135791"},
           {"newPassword", "Secret-pass-3"}},
      Json{{"cmd", "change_password"},
           {"oldPassword", "Secret-pass-3"},
           {"smsCode", "135792"},
           {"newPassword", "Secret-pass-4"}},
      Json{{"cmd", "refresh_account"}},
      Json{{"cmd", "recharge"}, {"amount", 30}},
      Json{{"cmd", "refresh_recharge"}, {"orderId", " fake_order_1 "}},
      Json{{"cmd", "redeem_invitation"}, {"code", "INVITE-2024-abc"}},
      // Refused by the dispatcher before the body runs.
      Json{{"cmd", "recharge"}, {"amount", "30"}},
  });
  EXPECT_EQ(run.status, 1) << "the last request is refused";
  const std::vector<Json> answers = answers_of(run.lines);
  ASSERT_EQ(answers.size(), 11u);
  EXPECT_EQ(answers[0]["authenticated"], false);
  for (size_t i = 2; i < 10; ++i) {
    ASSERT_TRUE(answers[i].is_object()) << i << ": " << answers[i].dump();
    EXPECT_EQ(answers[i]["authenticated"], true) << i;
  }
  EXPECT_EQ(answers[8]["last_recharge"]["order_id"], "fake_order_1");
  EXPECT_EQ(answers[10],
            "error: invalid args `amount` for command `recharge`: invalid type: string \"30\", "
            "expected f64");

  EXPECT_EQ(endpoints_of(service),
            (std::vector<std::string>{"sms/send", "register", "login", "password/reset",
                                      "password/change", "status", "recharge", "recharge/status",
                                      "membership/redeem"}));
  EXPECT_TRUE(body_has(service, 0, "\"scene\":\"register\""));
  EXPECT_TRUE(body_has(service, 1, "\"password\":\"Secret-pass-1\""));
  EXPECT_TRUE(body_has(service, 1, "\"sms_code\":\"135790\""));
  EXPECT_TRUE(body_has(service, 1, "\"plan\":\"plus\""));
  EXPECT_TRUE(body_has(service, 2, "\"password\":\"Secret-pass-2\""));
  EXPECT_TRUE(body_has(service, 3, "\"new_password\":\"Secret-pass-3\""));
  EXPECT_TRUE(body_has(service, 4, "\"password\":\"Secret-pass-3\""));
  EXPECT_TRUE(body_has(service, 4, "\"new_password\":\"Secret-pass-4\""));
  EXPECT_TRUE(body_has(service, 6, "\"paid_amount\":30"));
  EXPECT_TRUE(body_has(service, 7, "\"order_id\":\"fake_order_1\""));
  EXPECT_TRUE(body_has(service, 8, "\"code\":\"INVITE-2024-abc\""));

  const std::string log = read_file(orchestrator_log_path());
  for (const char* secret : {"Secret-pass", "13579", "INVITE-2024-abc", "13900001111",
                             "fake-session-token"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST(ProfileCommands, EveryRowAnswersItsRecord) {
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", "local");
  const InvokeRun run = invoke_lines({
      Json{{"cmd", "apply_current_openclaw_profile"}},
      Json{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-1"}},
      Json{{"cmd", "apply_codex_profile"}, {"profile", "max"}},
      Json{{"cmd", "apply_current_codex_profile"}},
      Json{{"cmd", "apply_current_openclaw_profile"}},
      Json{{"cmd", "apply_current_market_profile"}, {"appId", "hermes_agent"}},
      Json{{"cmd", "apply_custom_openclaw_profile"},
           {"providerId", "my-llm"},
           {"model", "m-1"},
           {"baseUrl", "https://api.example.test"},
           {"apiKey", "sk-user-key"},
           {"apiMode", "openai"}},
      Json{{"cmd", "apply_custom_market_profile"},
           {"appId", "Dravik-AI"},
           {"providerId", "my-llm"},
           {"model", "m-1"},
           {"baseUrl", "https://api.example.test"},
           {"apiKey", "sk-user-key"},
           {"protocol", "openai"}},
      Json{{"cmd", "auto_maintain_profiles"}, {"ignored", true}},
      Json{{"cmd", "apply_codex_profile"}},
  });
  EXPECT_EQ(run.status, 1);
  const std::vector<Json> answers = answers_of(run.lines);
  ASSERT_EQ(answers.size(), 10u);
  EXPECT_EQ(answers[0], "error: please login first");
  // The profile text is required but the active plan is written.
  EXPECT_EQ(answers[2]["plan"], "free");
  EXPECT_EQ(answers[2]["provider_id"], answers[3]["provider_id"]);
  EXPECT_EQ(answers[4]["plan"], "free");
  EXPECT_EQ(answers[5]["app_id"], "hermes_agent");
  EXPECT_EQ(answers[6]["provider_id"], "my-llm");
  EXPECT_EQ(answers[7],
            "error: Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。");
  // The custom OpenClaw profile replaced the managed one; the maintenance
  // leaves it alone and answers the status.
  EXPECT_EQ(answers[8]["authenticated"], true);
  EXPECT_TRUE(answers[8]["openclaw_profile"].is_null());
  EXPECT_EQ(answers[9],
            "error: invalid args `profile` for command `apply_codex_profile`: command "
            "apply_codex_profile missing required key profile");
  const std::string log = read_file(orchestrator_log_path());
  EXPECT_NE(log.find("source=desktop_auto_maintain"), std::string::npos);
  EXPECT_EQ(log.find("sk-user-key"), std::string::npos);
}

// A FIFO, or a link to one, at the user's CC Switch database with Codex in
// use: sign-in (whose maintenance refreshes the Codex profile) and the Codex
// profile both answer, the profile naming the database it refused. The run
// is in a child, so a wait on the FIFO fails the test instead of hanging it.
TEST(ProfileCommands, AFifoAtTheUsersCcSwitchDatabaseIsNamedNotWaitedOn) {
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", "local");
  // Codex in use, its configuration the system's own.
  write_file(resolve_codex_home() / "config.toml", "managed_by = \"tovimera\"\n");
  const std::filesystem::path database = sandbox().home() / ".cc-switch" / "cc-switch.db";
  std::filesystem::create_directories(database.parent_path());
  const std::filesystem::path elsewhere = sandbox().root() / "elsewhere-fifo";
  ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0600), 0);
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "link to a fifo" : "fifo");
    std::filesystem::remove(database);
    if (through_link) {
      std::filesystem::create_symlink(elsewhere, database);
    } else {
      ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0);
    }
    const std::optional<std::string> printed = testing::run_in_child(
        [] {
          const InvokeRun run = invoke_lines({
              Json{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-1"}},
              Json{{"cmd", "apply_current_codex_profile"}},
          });
          return Json(answers_of(run.lines)).dump();
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(printed.has_value()) << "a command waited on the FIFO";
    const Json answers = Json::parse(*printed);
    ASSERT_EQ(answers.size(), 2u) << *printed;
    ASSERT_TRUE(answers[0].is_object() && answers[1].is_object()) << *printed;
    EXPECT_EQ(answers[0]["authenticated"], true);
    EXPECT_EQ(answers[1]["cc_switch_default_bridge_skipped"],
              "existing cc-switch.db found; personal cc-switch data left untouched: failed to "
              "open cc-switch database " +
                  database.string() + ": Invalid argument (os error 22)");
  }
}

TEST(MarketCommands, InstallAfterSignInWritesTheAppsManagedProfile) {
  set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", "local");
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  testing::kMirroredClaude.offer("claude code executable");
  testing::Mirror mirror =
      testing::mirror_replying(testing::http_reply("200 OK", "claude code executable"));

  const InvokeRun run = invoke_lines({
      Json{{"cmd", "login"}, {"phone", "13900001111"}, {"password", "Secret-pass-1"}},
      Json{{"cmd", "market_start_install"}, {"appId", "claude_code"}},
  });
  EXPECT_EQ(run.status, 0) << run.diagnostics;
  const Json installed = first_event(run.lines, "installed");
  EXPECT_EQ(installed["message"], "已安装并写入托米拉配置：Claude Code / tovimera");
  Result<bool> managed = market_profile_is_managed("claude_code");
  ASSERT_TRUE(managed.ok()) << managed.error();
  EXPECT_TRUE(*managed);
  EXPECT_NE(read_file(sandbox().home() / ".claude" / "settings.json").find("\"managedBy\""),
            std::string::npos);
  // Written by the worker through the orchestrator: its line is in the log.
  EXPECT_NE(read_file(orchestrator_log_path()).find("market-profile applied app=claude_code "),
            std::string::npos);
}

}  // namespace
}  // namespace tovimera
