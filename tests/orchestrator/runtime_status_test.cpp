// The status record as the page receives it: every key present in table
// order, nested records in their own exact forms, the session token and the
// active plan never written.
#include "orchestrator/runtime_status.h"

#include <gtest/gtest.h>

#include <string>

#include "account/account_session.h"
#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

TEST(RuntimeStatus, ExactJsonForms) {
  RuntimeStatus fresh;
  fresh.active_profile = "max";  // never written

  RuntimeStatus full;
  full.state = ServiceState::error("代理 \"启动\" 失败");
  full.quota_remaining = -5;
  full.authenticated = true;
  full.account = testing::account_status();
  full.last_recharge = testing::pending_receipt();
  full.environment = testing::refused_environment();
  full.proxy_core = testing::full_proxy_core();
  full.codex_bundle = testing::empty_bundle();
  full.openclaw_bundle = testing::full_bundle();
  full.market_bundles = {testing::full_bundle(), testing::empty_bundle()};
  full.openclaw_profile = testing::openclaw_profile();
  full.codex_history = testing::codex_history();
  full.managed_services = {{"proxy-core", true, 4242u, "p.exe run"}, {"switch-core", false, {}, "s"}};
  full.log_path = "/h/.tovimera/orchestrator.log";

  const std::string no_session_status =
      R"({"state":"Stopped","quota_remaining":0,"authenticated":false,"account":null,)"
      R"("last_recharge":null,"environment":null,"proxy_core":null,"codex_bundle":null,)"
      R"("openclaw_bundle":null,"market_bundles":[],"openclaw_profile":null,"codex_history":null,)"
      R"("managed_services":[],"log_path":""})";
  const std::string full_status =
      std::string(R"({"state":{"Error":"代理 \"启动\" 失败"},"quota_remaining":-5,)") +
      R"("authenticated":true,"account":)" + std::string(testing::kAccount) +
      R"(,"last_recharge":)" + std::string(testing::kReceipt) +
      R"(,"environment":)" + std::string(testing::kRefusedEnvironment) +
      R"(,"proxy_core":)" + std::string(testing::kFullProxyCore) +
      R"(,"codex_bundle":)" + std::string(testing::kEmptyBundle) +
      R"(,"openclaw_bundle":)" + std::string(testing::kFullBundle) +
      R"(,"market_bundles":[)" + std::string(testing::kFullBundle) + "," +
      std::string(testing::kEmptyBundle) +
      R"(],"openclaw_profile":)" + std::string(testing::kOpenClawProfile) +
      R"(,"codex_history":)" + std::string(testing::kCodexHistory) +
      R"(,"managed_services":[{"name":"proxy-core","running":true,"pid":4242,"command":"p.exe run"},)"
      R"({"name":"switch-core","running":false,"pid":null,"command":"s"}],)"
      R"("log_path":"/h/.tovimera/orchestrator.log"})";

  const WireCase cases[] = {
      {"fresh status", wire(fresh), no_session_status},
      {"full status", wire(full), full_status},
      {"starting", wire(ServiceState{ServiceState::Kind::Starting, ""}), R"("Starting")"},
      {"running", wire(ServiceState{ServiceState::Kind::Running, ""}), R"("Running")"},
      {"stopping", wire(ServiceState{ServiceState::Kind::Stopping, ""}), R"("Stopping")"},
      {"empty error", wire(ServiceState::error("")), R"({"Error":""})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(RuntimeStatus, NeverCarriesTheSessionTokenOrActivePlan) {
  AccountSession session;
  session.user_id = "u1";
  session.session_token = "secret-session-token";
  session.plan = "max";
  RuntimeStatus status;
  status.account = AccountRuntimeStatus::from_session(session);
  status.active_profile = session.plan;
  status.authenticated = true;
  const std::string text = wire(status);
  EXPECT_EQ(text.find("secret-session-token"), std::string::npos);
  EXPECT_EQ(text.find("max"), std::string::npos);
  EXPECT_EQ(text.find("active_profile"), std::string::npos);
  EXPECT_EQ(status.to_json().size(), 14u);
}

}  // namespace
}  // namespace tovimera
