// The page's portal commands and the window-close hook: what the page gets
// signed out and signed in, and how a close request reaches the portal.
#include "commands/portal_commands.h"

#include <gtest/gtest.h>

#include "commands/run_event.h"
#include "support/portal_fakes.h"

namespace tovimera {
namespace {

using testing::FakeAccountService;
using testing::FakePortalWindowHost;
using testing::enterprise_admin;
using testing::gateway_at;
using testing::session_with;
using testing::set_sso_grant;

// Folds a result into one string, the dumped value or "error: " and its text, so both outcomes
// compare with EXPECT_EQ.
std::string answer_text(const Result<Json>& answer) {
  return answer.ok() ? answer->dump() : "error: " + answer.error();
}

// With no session the open is refused as not_authenticated before the host is asked for a window
// or the service gets any request. Closing an unknown label answers window_not_found.
TEST(PortalCommands, SignedOutTheListsAreEmptyAndNoWindowOpens) {
  FakeAccountService service;
  const RemoteAccountGateway gateway = gateway_at(service);
  FakePortalWindowHost host;
  EnterprisePortal portal;

  EXPECT_EQ(list_enterprise_identities(std::nullopt, portal).dump(), "[]");
  EXPECT_EQ(answer_text(open_enterprise_portal(host, gateway, std::nullopt, portal, 7)),
            "error: not_authenticated");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(list_enterprise_portal_windows(portal).dump(), "[]");
  EXPECT_EQ(answer_text(close_enterprise_portal(host, portal, "acme")), "error: window_not_found");
  // An identity list with no administrator is an empty list too.
  EXPECT_EQ(list_enterprise_identities(session_with({AvailableIdentityRaw{}}), portal).dump(), "[]");
}

TEST(PortalCommands, SignedInTheRowsAnswerWithTheirRecords) {
  FakeAccountService service;
  set_sso_grant(service, "http://127.0.0.1:9/sso?t=ticket-0123456", "ticket-0123456", 42);
  const RemoteAccountGateway gateway = gateway_at(service);
  FakePortalWindowHost host;
  EnterprisePortal portal;
  const std::optional<AccountSession> session = session_with({enterprise_admin(9, "Nine", "Nine Ltd")});

  // The answer shows only the first 8 characters of the ticket, "ticket-0", and replaces the URL's
  // query value with "***". The expiry 42 comes from the grant. Id 10 is not among the session's
  // identities, so its open is refused.
  EXPECT_EQ(answer_text(open_enterprise_portal(host, gateway, session, portal, 9)),
            R"({"enterprise_id":9,"enterprise_code":"Nine","window_label":"enterprise-nine",)"
            R"("sso_token_prefix":"ticket-0","sso_url_redacted":"http://127.0.0.1:9/sso?t=***",)"
            R"("expires_at_unix_ms":42})");
  EXPECT_EQ(answer_text(open_enterprise_portal(host, gateway, session, portal, 10)),
            "error: not_an_enterprise_admin");
  EXPECT_EQ(list_enterprise_identities(session, portal).dump(),
            R"([{"enterprise_id":9,"enterprise_code":"Nine","enterprise_display_name":"Nine Ltd",)"
            R"("role":"owner","brand_logo_url":"https://cdn.example/logo-9.png",)"
            R"("brand_color":"#1f6feb","window_open":true}])");
  const Json windows = list_enterprise_portal_windows(portal);
  ASSERT_EQ(windows.size(), 1u);
  // opened_at_unix_ms is a clock value, so it is read back from the answer; only the other fields
  // are fixed.
  EXPECT_EQ(windows[0].dump(),
            R"({"enterprise_id":9,"enterprise_code":"Nine","window_label":"enterprise-nine",)"
            R"("opened_at_unix_ms":)" + std::to_string(windows[0]["opened_at_unix_ms"].get<uint64_t>()) +
                "}");
  // Closing resolves with null.
  EXPECT_EQ(answer_text(close_enterprise_portal(host, portal, "NINE")), "null");
}

// A stand-in for the running application: the state objects and no windows.
class StatesOnly : public AppHandle {
 public:
  // state() returns this member, so the test reaches the portal the hook works on through
  // app_state.
  AppState app_state;
  AppState& state() override { return app_state; }
  std::shared_ptr<EventSink> event_sink() override { return events; }
  std::shared_ptr<EventSink> events = std::make_shared<EventSink>(nullptr);
};

TEST(WindowCloseHook, AClosingWindowIsForgottenByItsLabelWhateverItIs) {
  StatesOnly app;
  EnterprisePortal* const portal = &app.app_state.enterprise_portal;

  FakeAccountService service;
  set_sso_grant(service, "http://127.0.0.1:9/sso", "ticket-0123456");
  const RemoteAccountGateway gateway = gateway_at(service);
  FakePortalWindowHost host;
  const AccountSession session =
      session_with({enterprise_admin(1, "one", "One"), enterprise_admin(2, "two", "Two")});
  ASSERT_TRUE(portal->open_portal(host, gateway, session, 1).ok());
  ASSERT_TRUE(portal->open_portal(host, gateway, session, 2).ok());

  // A close request for a label that is not a portal window, here "main", leaves both windows
  // open. A close for "enterprise-one" drops only that window, and the identity row for enterprise
  // 1 then shows window_open false.
  on_run_event(app, RunEvent{RunEvent::Kind::kWindowCloseRequested, "main"});
  EXPECT_EQ(list_enterprise_portal_windows(*portal).size(), 2u);
  on_run_event(app, RunEvent{RunEvent::Kind::kWindowCloseRequested, "enterprise-one"});
  const Json windows = list_enterprise_portal_windows(*portal);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["window_label"], "enterprise-two");
  EXPECT_EQ(list_enterprise_identities(session, *portal)[0]["window_open"], false);
}

}  // namespace
}  // namespace tovimera
