// The enterprise portal against a recording window host and the fake account
// service: labels, new windows and reopens, what the page and the log see of
// the ticket, failures that record nothing, closing and forgetting.
#include "account/enterprise_portal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/unix_time.h"
#include "support/portal_fakes.h"
#include "support/request_line_breakers.h"

namespace tovimera {
namespace {

using testing::CannedReply;
using testing::FakeAccountService;
using testing::FakePortalWindowHost;
using testing::enterprise_admin;
using testing::gateway_at;
using testing::session_with;
using testing::set_sso_grant;
using testing::sso_requests;

// A portal, a host and the service a test works with, and the standard error
// of everything the test runs through `capture`.
struct PortalBench {
  // Holds the canned SSO grants and records every request the gateway sends.
  FakeAccountService service;
  // The gateway is built pointing at this bench's own service, so requests from separate benches
  // never mix.
  RemoteAccountGateway gateway = gateway_at(service);
  FakePortalWindowHost host;
  // The portal keeps the window records that list_windows and identity_views read.
  EnterprisePortal portal;

  // Captures standard error around open_portal so a test can compare the single log line; pass no
  // log pointer to discard it.
  Result<OpenPortalResult> open(const AccountSession& session, int64_t id, std::string* log = nullptr) {
    ::testing::internal::CaptureStderr();
    Result<OpenPortalResult> opened = portal.open_portal(host, gateway, session, id);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = written;
    return opened;
  }
};

// Reduces records to their labels, in list_windows order, for compact comparison.
std::vector<std::string> labels_of(const std::vector<EnterprisePortalWindow>& windows) {
  std::vector<std::string> labels;
  for (const auto& window : windows) labels.push_back(window.window_label);
  return labels;
}

template <typename T>
std::string error_of(const Result<T>& result) {
  // Gives a fixed placeholder for success, so a failure message reads clearly when an error was
  // expected.
  return result.ok() ? "(no error)" : result.error();
}

// ASCII letters are lowercased; digits and '_' are kept, and each other character (counted as a
// UTF-8 character, not a byte) becomes '-'. A result that is empty or only '-' becomes "default",
// as with "...". The mapped text is cut to 32 characters: 31 dots plus "AB" give 31 '-' and "a".
TEST(PortalWindowLabel, MapsCodesToOneLabelPerWindow) {
  struct Case {
    std::string code, suffix;
  };
  const std::vector<Case> cases = {
      {"ACME.01", "acme-01"},
      {"acme", "acme"},
      {"ACME", "acme"},
      {"Team_42 x", "team_42-x"},
      {"-lead", "-lead"},  // leading "-" stays
      {"", "default"},
      {"...", "default"},
      {"  - ", "default"},
      {"企业", "default"},
      {"企业A", "--a"},  // one "-" per character, not per byte
      {"Ünï", "-n-"},
      {std::string(40, 'Q'), std::string(32, 'q')},
      {std::string(31, '.') + "AB", std::string(31, '-') + "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portal_window_label(c.code), c.suffix) << c.code;
    EXPECT_EQ(enterprise_window_label(c.code), "enterprise-" + c.suffix) << c.code;
  }
}

TEST(EnterprisePortal, OpensAWindowOnTheTicketAndRecordsIt) {
  PortalBench bench;
  const std::string token = "sso-0123456789";
  // The token appears twice in the address, so both places must be redacted in the page answer.
  set_sso_grant(bench.service, "https://portal.example/sso?t=" + token + "&again=" + token, token,
                1900000000123);
  const AccountSession session =
      session_with({AvailableIdentityRaw{}, enterprise_admin(7, "ACME.01", "Acme 公司")});

  // before and after bracket the open, so the recorded opened_at stamp can be checked to lie
  // between them.
  const uint64_t before = unix_time_millis();
  std::string log;
  Result<OpenPortalResult> opened = bench.open(session, 7, &log);
  const uint64_t after = unix_time_millis();
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->to_json().dump(),
            R"({"enterprise_id":7,"enterprise_code":"ACME.01","window_label":"enterprise-acme-01",)"
            R"("sso_token_prefix":"sso-0123","sso_url_redacted":"https://portal.example/sso?t=***&again=***",)"
            R"("expires_at_unix_ms":1900000000123})");
  // The window gets the whole address; only the page answer is redacted.
  EXPECT_EQ(bench.host.calls,
            (std::vector<std::string>{
                "exists enterprise-acme-01", "data_dir enterprise-acme-01",
                "create enterprise-acme-01 https://portal.example/sso?t=" + token + "&again=" + token +
                    " 企业管理 — Acme 公司 /data/webview-data/enterprise-acme-01"}));
  // Exactly one ticket request is sent, carrying the enterprise id in the body and the session
  // token as a bearer.
  ASSERT_EQ(bench.service.requests().size(), 1u);
  EXPECT_EQ(bench.service.requests()[0].body, R"({"enterprise_id":7})");
  EXPECT_EQ(bench.service.requests()[0].authorization, "Bearer tok-session");
  EXPECT_EQ(log, "[enterprise_portal] opened eid=7 code=ACME.01 prefix=sso-0123\n");

  const std::vector<EnterprisePortalWindow> windows = bench.portal.list_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].enterprise_id, 7);
  EXPECT_EQ(windows[0].enterprise_code, "ACME.01");
  EXPECT_EQ(windows[0].window_label, "enterprise-acme-01");
  EXPECT_GE(windows[0].opened_at_unix_ms, before);
  EXPECT_LE(windows[0].opened_at_unix_ms, after);
}

// What the page gets of the ticket (prefix and redacted address) and what the
// log line shows: a prefix only when it hides part of a longer token.
TEST(EnterprisePortal, ShowsTheTicketOnlyRedactedAndByItsPrefix) {
  struct Case {
    std::string address, token;
    std::string prefix, redacted, logged;
  };
  // The prefix is the first 8 characters, so four "令牌" make 8. The log shows the prefix only when
  // the token is longer than that, otherwise "***". The three-byte "abc" is left in the address,
  // while "abcd", "12345" and the six-byte "令牌" are replaced everywhere they occur. A token absent
  // from the address, or an empty one, leaves the address unchanged.
  const std::vector<Case> cases = {
      {"http://p.example/s?t=abc", "abc", "abc", "http://p.example/s?t=abc", "***"},
      {"http://p.example/abcd/s?t=abcd", "abcd", "abcd", "http://p.example/***/s?t=***", "***"},
      {"http://p.example/s?t=other", "zzzz9", "zzzz9", "http://p.example/s?t=other", "***"},
      {"http://p.example/s?t=12345", "12345", "12345", "http://p.example/s?t=***", "***"},
      {"http://p.example/s?t=abcdefgh", "abcdefgh", "abcdefgh", "http://p.example/s?t=***", "***"},
      {"http://p.example/s?t=0123456789ab", "0123456789ab", "01234567", "http://p.example/s?t=***",
       "01234567"},
      {"http://p.example/s?t=令牌", "令牌", "令牌", "http://p.example/s?t=***", "***"},
      {"http://p.example/s?t=令牌令牌令牌令牌x", "令牌令牌令牌令牌x", "令牌令牌令牌令牌",
       "http://p.example/s?t=***", "令牌令牌令牌令牌"},
      {"http://p.example/s", "", "", "http://p.example/s", "***"},
  };
  for (const Case& c : cases) {
    PortalBench bench;
    set_sso_grant(bench.service, c.address, c.token);
    std::string log;
    Result<OpenPortalResult> opened = bench.open(session_with({enterprise_admin(3, "beta", "Beta")}), 3, &log);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->sso_token_prefix, c.prefix) << c.token;
    EXPECT_EQ(opened->sso_url_redacted, c.redacted) << c.token;
    EXPECT_EQ(log, "[enterprise_portal] opened eid=3 code=beta prefix=" + c.logged + "\n") << c.token;

    // A reopen shows what was recorded, and logs no more of the token.
    Result<OpenPortalResult> again = bench.open(session_with({enterprise_admin(3, "beta", "Beta")}), 3, &log);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->sso_token_prefix, c.prefix) << c.token;
    EXPECT_EQ(log, "[enterprise_portal] reopen eid=3 code=beta prefix=" + c.logged + "\n") << c.token;
  }
}

// The web view requests the ticket's address itself: one that would break
// its request line, or is not on the web, is refused before any window host
// is asked for a window, with the code the page knows. Nothing is recorded
// or logged, as for any window that could not be made.
TEST(EnterprisePortal, ATicketAddressThatIsNoPortalAddressOpensNoWindow) {
  // A file scheme, a javascript scheme, an http address with no host, and each request-line
  // breaker appended to a valid address. Each one is refused after exactly one ticket request,
  // with no create call, no record and no log line.
  std::vector<std::string> addresses = {"file:///etc/passwd", "javascript:alert(1)", "http://"};
  for (const auto& breaker : testing::request_line_breakers()) {
    addresses.push_back("http://127.0.0.1:9/sso?t=token-long" + breaker.bytes + "x");
  }
  for (const std::string& address : addresses) {
    SCOPED_TRACE(::testing::PrintToString(address));
    PortalBench bench;
    set_sso_grant(bench.service, address, "token-long");
    std::string log;
    Result<OpenPortalResult> opened = bench.open(session_with({enterprise_admin(3, "beta", "Beta")}), 3, &log);
    EXPECT_EQ(error_of(opened), kWebviewCreateFailed);
    EXPECT_EQ(sso_requests(bench.service), 1u);
    for (const std::string& call : bench.host.calls) EXPECT_FALSE(call.starts_with("create")) << call;
    EXPECT_TRUE(bench.portal.list_windows().empty());
    EXPECT_EQ(log, "");
  }
}

// "ACME" and "acme" map to the same label. Opening id 2 focuses the existing window and sends no
// new ticket request. The answer carries id 2's code but the recorded prefix of id 1, with an
// empty address and a zero expiry.
TEST(EnterprisePortal, AReopenFocusesTheWindowWithoutATicketAndAnswersEmpty) {
  PortalBench bench;
  set_sso_grant(bench.service, "http://127.0.0.1:9/sso?t=first-token-1", "first-token-1");
  // Codes that differ only in letter case share one window.
  const AccountSession session =
      session_with({enterprise_admin(1, "ACME", "Acme"), enterprise_admin(2, "acme", "acme lower")});
  ASSERT_TRUE(bench.open(session, 1).ok());
  bench.host.calls.clear();

  std::string log;
  Result<OpenPortalResult> reopened = bench.open(session, 2, &log);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(reopened->to_json().dump(),
            R"({"enterprise_id":2,"enterprise_code":"acme","window_label":"enterprise-acme",)"
            R"("sso_token_prefix":"first-to","sso_url_redacted":"","expires_at_unix_ms":0})");
  EXPECT_EQ(bench.host.calls,
            (std::vector<std::string>{"exists enterprise-acme", "focus enterprise-acme"}));
  EXPECT_EQ(sso_requests(bench.service), 1u);
  EXPECT_EQ(log, "[enterprise_portal] reopen eid=2 code=acme prefix=first-to\n");
  // The record is the first enterprise's, unchanged; both identities show it open.
  const std::vector<EnterprisePortalWindow> windows = bench.portal.list_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].enterprise_id, 1);
  for (const auto& view : bench.portal.identity_views(session)) {
    EXPECT_TRUE(view.window_open) << view.enterprise_code;
  }
}

// The host already has the window but no record exists. The open focuses it without a ticket,
// answers with an empty prefix and zero expiry, and records nothing.
TEST(EnterprisePortal, AWindowTheShellHasButTheRecordLacksReopensWithAnEmptyPrefix) {
  PortalBench bench;
  bench.host.windows = {"enterprise-beta"};
  std::string log;
  Result<OpenPortalResult> reopened = bench.open(session_with({enterprise_admin(3, "Beta", "B")}), 3, &log);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(reopened->sso_token_prefix, "");
  EXPECT_EQ(reopened->expires_at_unix_ms, 0u);
  EXPECT_EQ(log, "[enterprise_portal] reopen eid=3 code=Beta prefix=\n");
  EXPECT_EQ(sso_requests(bench.service), 0u);
  EXPECT_TRUE(bench.portal.list_windows().empty());
}

// Because the window is gone, the next open requests a second ticket and overwrites the record, so
// a later reopen shows the second prefix.
TEST(EnterprisePortal, ARecordWhoseWindowWentAwayIsReplacedByTheNextOpen) {
  PortalBench bench;
  const AccountSession session = session_with({enterprise_admin(3, "beta", "Beta")});
  set_sso_grant(bench.service, "http://127.0.0.1:9/a", "first-token-1");
  ASSERT_TRUE(bench.open(session, 3).ok());
  bench.host.windows.clear();  // gone without a close report
  set_sso_grant(bench.service, "http://127.0.0.1:9/b", "second-token-2");
  Result<OpenPortalResult> opened = bench.open(session, 3);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->sso_token_prefix, "second-t");
  EXPECT_EQ(sso_requests(bench.service), 2u);
  EXPECT_EQ(labels_of(bench.portal.list_windows()), std::vector<std::string>{"enterprise-beta"});
  Result<OpenPortalResult> reopened = bench.open(session, 3);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  EXPECT_EQ(reopened->sso_token_prefix, "second-t");
}

// Id 8 is not among the administrator identities, and a default AvailableIdentityRaw is not an
// administrator. Each session fails before the service or the host is called.
TEST(EnterprisePortal, AnIdWithoutAnAdministratorIdentityFailsBeforeAnyTicket) {
  PortalBench bench;
  const std::vector<AccountSession> sessions = {
      session_with({}),
      session_with({AvailableIdentityRaw{}}),
      session_with({AvailableIdentityRaw{}, enterprise_admin(7, "acme", "Acme")}),
  };
  for (const AccountSession& session : sessions) {
    std::string log;
    EXPECT_EQ(error_of(bench.open(session, 8, &log)), "not_an_enterprise_admin");
    EXPECT_EQ(log, "");
  }
  EXPECT_TRUE(bench.service.requests().empty());
  EXPECT_TRUE(bench.host.calls.empty());
  EXPECT_TRUE(bench.portal.list_windows().empty());
}

// Each failure leaves no record and no log line. A refused ticket passes through the service's
// message, and a 500 with no message gives "sso issue failed". A failed data folder or failed
// window creation gives the window error.
TEST(EnterprisePortal, AFailedTicketFolderOrWindowRecordsAndLogsNothing) {
  struct Case {
    std::string name;
    std::function<void(PortalBench&)> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"ticket refused",
       [](PortalBench& b) {
         b.service.set_reply("enterprise/sso/issue",
                             CannedReply{.status = 403, .body = R"({"success":false,"message":"not_admin"})"});
       },
       "not_admin"},
      {"service down",
       [](PortalBench& b) { b.service.set_reply("enterprise/sso/issue", CannedReply{.status = 500, .body = R"({"success":false})"}); },
       "sso issue failed"},
      {"no data folder", [](PortalBench& b) { b.host.data_dir_error = kWebviewCreateFailed; },
       "webview_create_failed"},
      {"window not built", [](PortalBench& b) { b.host.create_error = kWebviewCreateFailed; },
       "webview_create_failed"},
  };
  const AccountSession session = session_with({enterprise_admin(5, "gamma", "Gamma")});
  for (const Case& c : cases) {
    PortalBench bench;
    c.arrange(bench);
    std::string log;
    EXPECT_EQ(error_of(bench.open(session, 5, &log)), c.error) << c.name;
    EXPECT_EQ(log, "") << c.name;
    EXPECT_TRUE(bench.portal.list_windows().empty()) << c.name;
    EXPECT_FALSE(bench.portal.identity_views(session).at(0).window_open) << c.name;
    // Nothing was recorded, so the next open asks for a new ticket.
    bench.open(session, 5).ok();
    EXPECT_EQ(sso_requests(bench.service), 2u) << c.name;
  }
}

// close_portal maps the code to a label and asks the host whether that window exists before asking
// it to close. An unknown label fails without a close call, and a close error from the host is
// passed back. No outcome changes the records; only forget_window does.
TEST(EnterprisePortal, ClosingAsksTheShellAndLeavesTheRecordToTheCloseReport) {
  PortalBench bench;
  set_sso_grant(bench.service, "http://127.0.0.1:9/sso", "token-long-enough");
  const AccountSession session = session_with({enterprise_admin(1, "ACME", "Acme")});
  ASSERT_TRUE(bench.open(session, 1).ok());
  bench.host.calls.clear();

  EXPECT_EQ(bench.portal.close_portal(bench.host, "other").error(), "window_not_found");
  bench.host.close_error = kWindowNotFound;
  EXPECT_EQ(bench.portal.close_portal(bench.host, "ACME").error(), "window_not_found");
  bench.host.close_error.reset();
  EXPECT_TRUE(bench.portal.close_portal(bench.host, "acme").ok());
  EXPECT_EQ(bench.host.calls,
            (std::vector<std::string>{"exists enterprise-other", "exists enterprise-acme",
                                      "close enterprise-acme", "exists enterprise-acme",
                                      "close enterprise-acme"}));
  // Whatever the outcome, the map is unchanged.
  EXPECT_EQ(labels_of(bench.portal.list_windows()), std::vector<std::string>{"enterprise-acme"});

  // Forgetting a label with no record, such as the main window or an unknown one, does nothing.
  bench.portal.forget_window("main");
  bench.portal.forget_window("enterprise-other");
  EXPECT_EQ(labels_of(bench.portal.list_windows()), std::vector<std::string>{"enterprise-acme"});
  bench.portal.forget_window("enterprise-acme");
  EXPECT_TRUE(bench.portal.list_windows().empty());
  EXPECT_FALSE(bench.portal.identity_views(session).at(0).window_open);
  // Forgetting the same label twice is harmless.
  bench.portal.forget_window("enterprise-acme");
  EXPECT_TRUE(bench.portal.list_windows().empty());
}

// Only administrator identities appear, stably sorted by id, so the two id-12 identities keep
// their input order. Only id 3 is open, because only it was opened.
TEST(EnterprisePortal, IdentityViewsAreTheAdministratorsSortedStablyById) {
  PortalBench bench;
  set_sso_grant(bench.service, "http://127.0.0.1:9/sso", "token-long-enough");
  const AccountSession session = session_with({
      enterprise_admin(12, "twelve-a", "Twelve A"),
      AvailableIdentityRaw{},
      enterprise_admin(3, "three", "Three"),
      enterprise_admin(12, "twelve-b", "Twelve B"),
      enterprise_admin(-5, "minus", "Minus"),
  });
  ASSERT_TRUE(bench.open(session, 3).ok());

  std::vector<std::string> order;
  for (const auto& view : bench.portal.identity_views(session)) {
    order.push_back(std::to_string(view.enterprise_id) + " " + view.enterprise_code + " " +
                    (view.window_open ? "open" : "closed"));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"-5 minus closed", "3 three open", "12 twelve-a closed",
                                             "12 twelve-b closed"}));
  // The login title is not part of a view.
  EXPECT_EQ(bench.portal.identity_views(session).at(1).to_json().dump(),
            R"({"enterprise_id":3,"enterprise_code":"three","enterprise_display_name":"Three",)"
            R"("role":"owner","brand_logo_url":"https://cdn.example/logo-3.png","brand_color":"#1f6feb",)"
            R"("window_open":true})");
  // A session with no administrator identity gives no views.
  EXPECT_TRUE(bench.portal.identity_views(session_with({AvailableIdentityRaw{}})).empty());
}

}  // namespace
}  // namespace tovimera
