// Every row of the command table through the real handler and the state
// objects start-up builds, in a sandbox home: each answer shows that the row
// reached its own body with its arguments (refusals that come before any
// network or download). The portal rows also use
// the session and the application's own windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "commands/command_table.h"
#include "started_app.h"
#include "support/page_requests.h"
#include "support/portal_fakes.h"
#include "support/sandbox.h"
#include "updates/update_apply.h"
#include "updates/update_commands.h"

namespace tovimera {
namespace {

using testing::FakePortalWindowHost;
using testing::set_env;

// The application as start-up builds it, with windows the test controls.
class RunningApp : public testing::StartedApp {
 public:
  PortalWindowHost& portal_window_host() override { return windows; }

  FakePortalWindowHost windows;
};

std::string answer_text(const Result<Json>& answer) {
  return answer.ok() ? answer->dump() : "error: " + answer.error();
}

Result<Json> invoke(AppHandle& app, std::string name, Json args = Json::object()) {
  return invoke_handler(testing::page_call(name, args), app);
}

TEST(RoutingTable, EveryRowReachesItsBody) {
  // Refusals that come before anything slow: an old Windows build for the
  // Codex install, a blank manifest source for the app update.
  set_env("TOVIMERA_WINDOWS_BUILD_NUMBER", "18363");
  set_env("TOVIMERA_UPDATE_MANIFEST_URL", " ");
  const std::string missing = (testing::sandbox().root() / "none" / "latest.json").string();
  struct Case {
    std::string name;
    Json args;
    std::string answer;
    // The answer begins with `answer` (a status record) or is exactly it.
    bool prefix = false;
  };
  const std::string kPhoneRefused = "error: 请输入 11 位中国大陆手机号";
  const std::string stopped_status = R"({"state":"Stopped","quota_remaining":0,"authenticated":false,)";
  const Case cases[] = {
      {"get_status", {}, stopped_status, true},
      {"send_sms_code", {{"phone", "12"}, {"scene", "register"}}, kPhoneRefused},
      {"register", {{"phone", "12"}, {"password", "Secret-pass-1"}, {"smsCode", "135790"}},
       kPhoneRefused},
      {"login", {{"phone", "12"}, {"password", "Secret-pass-1"}}, kPhoneRefused},
      {"reset_password",
       {{"phone", "12"}, {"smsCode", "135790"}, {"newPassword", "Secret-pass-1"}},
       kPhoneRefused},
      {"change_password",
       {{"oldPassword", "Secret-pass-1"}, {"smsCode", "135790"}, {"newPassword", "Secret-pass-2"}},
       "error: please login first"},
      {"start", {}, "error: please login first"},
      {"stop", {}, stopped_status, true},
      {"recharge", {{"amount", 0}}, "error: amount must be positive"},
      {"refresh_account", {}, "error: please login first"},
      {"refresh_recharge", {{"orderId", " "}}, "error: order id is required"},
      {"redeem_invitation", {{"code", "INVITE-2024-abc"}}, "error: please login first"},
      {"set_profile", {{"profile", "Pro"}}, "error: unsupported profile"},
      {"check_update_manifest", {{"source", missing}},
       "error: " + check_update_manifest(missing).error()},
      {"apply_update_manifest", {{"source", missing}},
       "error: " + apply_update_manifest(missing).error()},
      {"apply_codex_profile", {{"profile", "max"}}, "error: please login first"},
      {"apply_current_codex_profile", {}, "error: please login first"},
      {"apply_current_openclaw_profile", {}, "error: please login first"},
      {"apply_current_market_profile", {{"appId", "claude_code"}}, "error: please login first"},
      {"apply_custom_openclaw_profile",
       {{"providerId", "p"}, {"model", "m"}, {"baseUrl", "ftp://x"}, {"apiKey", "k"},
        {"apiMode", ""}},
       "error: base_url must start with http:// or https://"},
      {"apply_custom_market_profile",
       {{"appId", "Dravik"}, {"providerId", "p"}, {"model", "m"},
        {"baseUrl", "https://api.example.test"}, {"apiKey", "k"}, {"protocol", "openai"}},
       "error: Dravik 已强制绑定托米拉账号体系，请先登录托米拉并使用“一键配置托米拉 API”。"},
      {"install_required_apps", {},
       "error: 当前 Windows build 18363 不支持 Codex，需升级到 Windows 10 2004 / build 19041 "
       "或更高版本后再安装"},
      {"install_openclaw", {}, "error: please login first"},
      {"launch_openclaw", {}, "error: OpenClaw 尚未安装，请先在应用市场安装。"},
      {"launch_market_app", {{"appId", " Gemini "}}, "error: unsupported market app: gemini"},
      // Signed out: nothing to maintain, the status as it stands.
      {"auto_maintain_profiles", {}, stopped_status, true},
      {"market_start_install", {{"appId", "Gemini"}}, "error: unknown market app: gemini"},
      {"market_start_update", {{"appId", "Gemini"}}, "error: unknown market app: gemini"},
      {"market_start_uninstall", {{"appId", "Gemini"}}, "error: unknown market app: gemini"},
      {"market_tasks", {}, "[]"},
      {"list_enterprise_identities", {}, "[]"},
      {"open_enterprise_portal", {{"enterpriseId", 7}}, "error: not_authenticated"},
      {"close_enterprise_portal", {{"enterpriseCode", "Seven"}}, "error: window_not_found"},
      {"list_enterprise_portal_windows", {}, "[]"},
      {"check_app_update", {}, "error: update manifest source is required"},
  };
  RunningApp app;
  std::set<std::string> covered;
  for (const Case& c : cases) {
    const std::string answer = answer_text(invoke(app, c.name, c.args));
    if (c.prefix) {
      EXPECT_TRUE(answer.starts_with(c.answer)) << c.name << ": " << answer;
    } else {
      EXPECT_EQ(answer, c.answer) << c.name;
    }
    covered.insert(c.name);
  }
  // Every row of the table, and only those, has its case here.
  std::set<std::string> rows;
  for (const CommandRow& row : command_table()) rows.insert(std::string(row.name));
  EXPECT_EQ(covered, rows);
  EXPECT_EQ(covered.size(), 35u);
}

TEST(RoutingTable, PortalRowsUseTheSessionAndTheApplicationsWindows) {
  RunningApp app;
  {
    Result<Orchestrator::StateAccess> state = app.state().orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    (*state)->apply_account_session(
        testing::session_with({testing::enterprise_admin(7, "Seven", "Seven Co")}));
  }
  const Result<Json> identities = invoke(app, "list_enterprise_identities");
  ASSERT_TRUE(identities.ok()) << identities.error();
  ASSERT_EQ(identities->size(), 1u);
  EXPECT_EQ((*identities)[0]["enterprise_id"], 7);

  EXPECT_EQ(answer_text(invoke(app, "open_enterprise_portal", {{"enterpriseId", 99}})),
            "error: not_an_enterprise_admin");
  // A window the shell already has is brought forward, without a ticket.
  app.windows.windows.insert("enterprise-seven");
  const Result<Json> opened = invoke(app, "open_enterprise_portal", {{"enterpriseId", 7}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ((*opened)["window_label"], "enterprise-seven");
  EXPECT_EQ(answer_text(invoke(app, "close_enterprise_portal", {{"enterpriseCode", "Seven"}})),
            "null");
  EXPECT_EQ(app.windows.calls,
            (std::vector<std::string>{"exists enterprise-seven", "focus enterprise-seven",
                                      "exists enterprise-seven", "close enterprise-seven"}));
}

TEST(RoutingTable, WithoutAWindowShellThereAreNoPortalWindows) {
  // An application without a window shell has no portal windows.
  testing::StartedApp app;
  PortalWindowHost& windows = app.portal_window_host();
  EXPECT_FALSE(windows.window_exists("enterprise-seven"));
  EXPECT_EQ(windows.webview_data_dir("enterprise-seven").error(), "webview_create_failed");
  EXPECT_EQ(windows.create_window("enterprise-seven", "http://127.0.0.1:1/", "t", "/tmp").error(),
            "webview_create_failed");
  EXPECT_EQ(answer_text(invoke(app, "close_enterprise_portal", {{"enterpriseCode", "Seven"}})),
            "error: window_not_found");
}

}  // namespace
}  // namespace tovimera
