// The remote backend's eleven operations against the fake account service
// and scripted peers: the bodies they send, the order of their checks, and
// how they read the service's answers.
#include "account/remote_account_gateway.h"

#include <gtest/gtest.h>

#include <regex>

#include "account/remote_account_gateway_internal.h"
#include "fake-account-server/fake_account_service.h"
#include "support/error_of.h"
#include "support/loopback_dialer.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::CannedReply;
using testing::error_of;
using testing::FakeAccountService;
using testing::http_reply;
using testing::ScriptedServer;

// Flat account reply shared by several tests: its empty plan lets them check that the caller's
// plan survives, while the token, quota 77, order o-1, pending status, 12.5 paid and effective
// time are read from it.
constexpr const char* kAccountReply =
    R"({"user_id":"u-9","phone":"13900001111","account_kind":"enterprise_member",)"
    R"("enterprise_id":"e-1","plan":"","quota_remaining":77,"session_token":"tok-new",)"
    R"("session_expires_at":1900000000,"api_credential_level":2,"effective_at":1800000000,)"
    R"("order_id":"o-1","status":"pending","paid_amount":12.5,"paid_currency":"CNY"})";

// Its user id, enterprise id and admin kind fill the bodies of the operations that take no
// session: sms, register, login and password reset.
ClientIdentity test_identity() {
  return ClientIdentity{"desktop_0123456789abcdef01234567", "ent-7", AccountKind::EnterpriseAdmin};
}

// The optional failover base is the second address tried after a refused connection, as the SSO
// and transport tests show.
RemoteAccountGateway gateway_for(std::string base,
                                 std::optional<std::string> failover = std::nullopt) {
  GatewayTransport transport;
  transport.base_url = std::move(base);
  transport.failover_base_url = std::move(failover);
  return RemoteAccountGateway(std::move(transport), test_identity());
}

// The token's surrounding spaces show trimming, since the status request sends "Bearer tok-1".
// Plan plus is what a reply with an empty plan leaves in place.
AccountSession signed_in() {
  AccountSession session;
  session.user_id = "u-1";
  session.phone = "13900001111";
  session.account_kind = AccountKind::EnterpriseMember;
  session.enterprise_id = "e-1";
  session.plan = "plus";
  session.quota_remaining = 10;
  session.session_token = " tok-1 ";
  return session;
}

// The nonce and the time vary; everything else of a body is fixed.
std::string masked(std::string body) {
  // The nonce is tov_, a scene word and 16 hex digits; the word is kept through $1 so the goldens
  // still check each operation's prefix, such as tov_sms_ or tov_recharge_.
  body = std::regex_replace(body, std::regex(R"("client_nonce":"tov_([a-z]+)_[0-9a-f]{16}")"),
                            R"("client_nonce":"tov_$1_<nonce>")");
  return std::regex_replace(body, std::regex(R"("timestamp":[0-9]+)"), R"("timestamp":<now>)");
}

// A scripted raw server lets the whole request be compared: the status path is appended to the
// base, the token is trimmed, and the empty-object body gives Content-Length 2.
TEST(RemoteAccountGateway, WritesTheStatusRequestByteForByte) {
  ScriptedServer server({{testing::read_request(), testing::send(http_reply("200 OK", kAccountReply))}});
  const RemoteAccountGateway gateway = gateway_for(server.url("/api/tovimera"));
  Result<AccountSession> refreshed = gateway.refresh_status(signed_in());
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  EXPECT_EQ(server.requests().at(0),
            "POST /api/tovimera/status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                "\r\nAuthorization: Bearer tok-1\r\nContent-Type: application/json\r\n"
                "Accept: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  // An empty plan in the reply keeps the session's own.
  EXPECT_EQ(refreshed->plan, "plus");
  // Unlike the plan, token and quota are taken from the reply.
  EXPECT_EQ(refreshed->session_token, "tok-new");
  EXPECT_EQ(refreshed->quota_remaining, 77);
}

// All eleven operations run once in a fixed order against the fake service, then each recorded
// path, authorization header and masked body is compared with the golden at the same index.
TEST(RemoteAccountGateway, SendsTheDocumentedBodyForEveryOperation) {
  FakeAccountService service;
  service.set_reply("login", CannedReply{.body = kAccountReply});
  // The trailing slash on the base does not double the slash in the recorded paths.
  const RemoteAccountGateway gateway = gateway_for(service.base_url() + "/");
  const AccountSession session = signed_in();

  // Stray spaces show which inputs are trimmed: the sms phone and the register password are sent
  // as given, while the order id and invitation code are trimmed.
  ASSERT_TRUE(gateway.send_sms_code(" 13900001111 ", "register").ok());
  ASSERT_TRUE(gateway.register_account("13900001111", " password1 ", "1234", "pro").ok());
  ASSERT_TRUE(gateway.login("13900001111", "password1", "free").ok());
  ASSERT_TRUE(gateway.reset_password("13900001111", "123456", "password2", "max").ok());
  ASSERT_TRUE(gateway.change_password(session, "password1", "1234", "密码密码密码").ok());
  ASSERT_TRUE(gateway.set_plan(session, "pro").ok());
  ASSERT_TRUE(gateway.refresh_status(session).ok());
  ASSERT_TRUE(gateway.recharge(session, 50).ok());
  ASSERT_TRUE(gateway.recharge_status(session, "  o-1 ").ok());
  ASSERT_TRUE(gateway.redeem_invitation(session, " AB-12_cd ").ok());
  ASSERT_TRUE(gateway.issue_enterprise_sso(session, -42).ok());

  // Sessionless operations carry the client identity's kind and enterprise; session operations
  // carry the session's own, via from_session and member. Every body except recharge's has all
  // three money fields null.
  const std::string identity =
      R"("account_kind":"enterprise_admin","enterprise_id":"ent-7",)";
  const std::string from_identity = R"({"user_id":"desktop_0123456789abcdef01234567",)";
  const std::string from_session = R"({"user_id":"u-1","phone":"13900001111",)";
  const std::string member = R"("account_kind":"enterprise_member","enterprise_id":"e-1",)";
  const std::string no_amounts = R"("amount":null,"paid_amount":null,"paid_currency":null,)";
  struct Golden {
    std::string path, authorization, body;
  };
  // Sms sends plan free though none is given. Status, recharge status, redeem and SSO use a bearer
  // token with short bodies, while password change, plan and recharge send no header and carry
  // identity in the body. Recharge turns 50 into paid_amount 50.0 in CNY, and SSO leaves
  // /api/tovimera for /api/enterprise.
  const Golden expected[] = {
      {"/api/tovimera/sms/send", "",
       from_identity + R"("phone":" 13900001111 ","password":null,"sms_code":null,"new_password":null,"scene":"register",)" +
           identity + R"("plan":"free",)" + no_amounts +
           R"("client_nonce":"tov_sms_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/register", "",
       from_identity + R"("phone":"13900001111","password":" password1 ","sms_code":"1234","new_password":null,"scene":null,)" +
           identity + R"("plan":"pro",)" + no_amounts +
           R"("client_nonce":"tov_session_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/login", "",
       from_identity + R"("phone":"13900001111","password":"password1","sms_code":null,"new_password":null,"scene":null,)" +
           identity + R"("plan":"free",)" + no_amounts +
           R"("client_nonce":"tov_session_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/password/reset", "",
       from_identity + R"("phone":"13900001111","password":null,"sms_code":"123456","new_password":"password2","scene":null,)" +
           identity + R"("plan":"max",)" + no_amounts +
           R"("client_nonce":"tov_session_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/password/change", "",
       from_session + R"("password":"password1","sms_code":"1234","new_password":"密码密码密码","scene":null,)" +
           member + R"("plan":"plus",)" + no_amounts +
           R"("client_nonce":"tov_password_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/plan", "",
       from_session + R"("password":null,"sms_code":null,"new_password":null,"scene":null,)" + member +
           R"("plan":"pro",)" + no_amounts + R"("client_nonce":"tov_plan_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/status", "Bearer tok-1", "{}"},
      {"/api/tovimera/recharge", "",
       from_session + R"("password":null,"sms_code":null,"new_password":null,"scene":null,)" + member +
           R"("plan":"plus","amount":null,"paid_amount":50.0,"paid_currency":"CNY",)"
           R"("client_nonce":"tov_recharge_<nonce>","timestamp":<now>})"},
      {"/api/tovimera/recharge/status", "Bearer tok-1",
       R"({"order_id":"o-1","user_id":"u-1","phone":"13900001111","plan":"plus","timestamp":<now>})"},
      {"/api/tovimera/membership/redeem", "Bearer tok-1", R"({"code":"AB-12_cd"})"},
      {"/api/enterprise/sso/issue", "Bearer tok-1", R"({"enterprise_id":-42})"},
  };
  const std::vector<testing::RecordedRequest> requests = service.requests();
  // An exact count means no operation sent a second request, such as a retry.
  ASSERT_EQ(requests.size(), std::size(expected));
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].path, expected[i].path);
    EXPECT_EQ(requests[i].authorization, expected[i].authorization) << expected[i].path;
    EXPECT_EQ(masked(requests[i].body), expected[i].body) << expected[i].path;
  }
}

// Every call here fails validation, and the fake service must record nothing. The cases pin the
// order of checks: phone before password before plan; register tests the password before the sms
// code; reset tests the code first; change tests the current password, then the code, then the new
// password.
TEST(RemoteAccountGateway, ChecksInputsInOrderBeforeSendingAnything) {
  FakeAccountService service;
  const RemoteAccountGateway gateway = gateway_for(service.base_url());
  AccountSession no_token = signed_in();
  // A token of only whitespace counts as no login.
  no_token.session_token = " \t ";
  const std::string phone_text = "请输入 11 位中国大陆手机号";
  const std::string password_text = "密码长度需为 8-32 位";
  const std::string sms_text = "请输入正确的短信验证码";
  // Worked bounds: ten digits fail the phone check, seven characters fail the 8 to 32 password
  // length, and a three-digit code fails. Scene login is refused though register and
  // password_reset pass elsewhere; redeem checks code length (seven fails, eight passes) before
  // login state, and SSO reports a missing token as not_authenticated.
  const std::pair<std::string, std::string> cases[] = {
      {error_of(gateway.login("2390000111", "short", "free")), phone_text},
      {error_of(gateway.login("13900001111", "seven77", "free")), password_text},
      {error_of(gateway.login("13900001111", "password1", "Free")), "unsupported profile"},
      {error_of(gateway.register_account("13900001111", "short", "12", "free")), password_text},
      {error_of(gateway.register_account("13900001111", "password1", "123", "free")), sms_text},
      {error_of(gateway.reset_password("13900001111", "123", "short", "free")), sms_text},
      {error_of(gateway.change_password(signed_in(), "short", "123", "short")), password_text},
      {error_of(gateway.change_password(signed_in(), "password1", "123", "short")), sms_text},
      {error_of(gateway.change_password(signed_in(), "password1", "1234", "short")), password_text},
      {error_of(gateway.set_plan(signed_in(), "gold")), "unsupported profile"},
      {gateway.send_sms_code("13900001111", "login").ok() ? "" : gateway.send_sms_code("13900001111", "login").error(),
       "unsupported sms scene"},
      {error_of(gateway.refresh_status(no_token)), "please login first"},
      {error_of(gateway.recharge(signed_in(), 0)), "amount must be positive"},
      {error_of(gateway.recharge(signed_in(), -1)), "amount must be positive"},
      {error_of(gateway.recharge_status(no_token, "  ")), "please login first"},
      {error_of(gateway.recharge_status(signed_in(), " \u3000 ")), "order id is required"},
      {error_of(gateway.redeem_invitation(no_token, "ABCDEFG")), "邀请码长度不正确"},
      {error_of(gateway.redeem_invitation(no_token, "ABCDEFGH")), "please login first"},
      {error_of(gateway.issue_enterprise_sso(no_token, 1)), "not_authenticated"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  // An empty record shows every check ran before any request reached the service.
  EXPECT_TRUE(service.requests().empty());
}

// Login accepts the account object bare or inside a success/data envelope. On failure the message
// is used even when empty, a missing message gives a fixed text, success without data or with null
// data is missing data, and a body matching neither shape reports both parse errors, raw first.
TEST(RemoteAccountGateway, ReadsPlainAndWrappedAccountReplies) {
  FakeAccountService service;
  const RemoteAccountGateway gateway = gateway_for(service.base_url());
  const std::string wrapped_data = std::string(R"({"success":true,"data":)") + kAccountReply + "}";
  struct Case {
    std::string reply;
    std::string expected;  // "ok:<user id>" or the error
  };
  const Case cases[] = {
      {kAccountReply, "ok:u-9"},
      {wrapped_data, "ok:u-9"},
      {R"({"success":false,"message":"账号或密码错误"})", "账号或密码错误"},
      {R"({"success":false,"message":""})", ""},
      {R"({"success":false})", "gateway returned success=false"},
      {R"({"success":true})", "gateway response missing data"},
      {R"({"success":true,"data":null})", "gateway response missing data"},
      {R"({"ok":1})",
       "gateway response invalid: raw=missing field `user_id` at line 1 column 8; "
       "wrapped=missing field `success` at line 1 column 8"},
  };
  for (const Case& c : cases) {
    service.set_reply("login", CannedReply{.body = c.reply});
    Result<AccountSession> session = gateway.login("13900001111", "password1", "pro");
    // Success and failure fold into one string: "ok:" plus the user id, or the error text.
    EXPECT_EQ(session.ok() ? "ok:" + session->user_id : session.error(), c.expected) << c.reply;
    if (session.ok()) {
      EXPECT_EQ(session->plan, "pro");  // the reply's plan is empty
    }
  }
}

// The sms reply is read only for its success flag, so extra data is ignored; the flag must be a
// JSON boolean, and the string "true" is refused with the parser's position.
TEST(RemoteAccountGateway, SmsRepliesNeedOnlyASuccessFlag) {
  FakeAccountService service;
  const RemoteAccountGateway gateway = gateway_for(service.base_url());
  const std::pair<std::string, std::string> cases[] = {
      {R"({"success":true})", ""},
      {R"({"success":true,"data":{"user_id":"u"}})", ""},
      {R"({"success":false})", "gateway returned success=false"},
      {R"({"success":false,"message":"发送太频繁"})", "发送太频繁"},
      {R"({"success":"true"})", "gateway success response invalid: invalid type: string \"true\", "
                                "expected a boolean at line 1 column 17"},
  };
  for (const auto& [reply, expected] : cases) {
    service.set_reply("sms/send", CannedReply{.body = reply});
    Status sent = gateway.send_sms_code("13900001111", "password_reset");
    EXPECT_EQ(sent.ok() ? "" : sent.error(), expected) << reply;
  }
}

// Recharge and its status both return the refreshed session plus a receipt built from the same
// reply.
TEST(RemoteAccountGateway, RechargeAndItsStatusGiveASessionAndAReceipt) {
  FakeAccountService service;
  service.set_reply("recharge", CannedReply{.body = kAccountReply});
  service.set_reply("recharge/status", CannedReply{.body = kAccountReply});
  const RemoteAccountGateway gateway = gateway_for(service.base_url());

  Result<RechargeOutcome> recharged = gateway.recharge(signed_in(), 0.01);
  ASSERT_TRUE(recharged.ok()) << recharged.error();
  // The amount 0.01 appears in the request body as 0.01.
  EXPECT_NE(service.requests().back().body.find(R"("paid_amount":0.01,)"), std::string::npos);
  EXPECT_EQ(recharged->session.quota_remaining, 77);
  // The reply's empty plan leaves the session's plus.
  EXPECT_EQ(recharged->session.plan, "plus");
  EXPECT_EQ(recharged->receipt.order_id, "o-1");
  EXPECT_EQ(recharged->receipt.status, RechargeStatus::Pending);
  EXPECT_EQ(recharged->receipt.quota_remaining, 77);

  Result<RechargeOutcome> followed = gateway.recharge_status(signed_in(), "o-1");
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed->receipt.paid_amount, 12.5);  // the reply's amount
  EXPECT_EQ(followed->receipt.effective_at, 1800000000u);
}

// Redeem failures prefer error_code, fall back to the message when the code is empty, and
// otherwise give redeem failed; a non-boolean success is a parse error, and a 409 status yields
// HTTP 409 plus the raw body.
TEST(RemoteAccountGateway, RedeemReadsItsOwnEnvelope) {
  FakeAccountService service;
  const RemoteAccountGateway gateway = gateway_for(service.base_url());
  const std::string context =
      R"({"enterprise":{"id":5,"code":"ACME","name":"Acme"},"department":null,"role":"admin"})";
  struct Case {
    CannedReply reply;
    std::string expected;
  };
  const Case cases[] = {
      {{.body = R"({"success":false,"error_code":"invitation_not_redeemable","message":"m"})"},
       "invitation_not_redeemable"},
      {{.body = R"({"success":false,"error_code":"","message":"邀请码已失效"})"}, "邀请码已失效"},
      {{.body = R"({"success":false})"}, "redeem failed"},
      {{.body = R"({"success":true})"}, "redeem response missing data"},
      {{.body = R"({"success":1})"},
       "redeem response invalid: invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {{.status = 409, .body = R"({"error_code":"conflict"})"}, R"(HTTP 409: {"error_code":"conflict"})"},
      {{.body = R"({"success":true,"data":{"enterprise_context":)" + context + "}}"}, "ok:ACME"},
  };
  for (const Case& c : cases) {
    service.set_reply("membership/redeem", c.reply);
    Result<RedeemOutcome> redeemed = gateway.redeem_invitation(signed_in(), "AB-12_cd");
    EXPECT_EQ(redeemed.ok() ? "ok:" + redeemed->enterprise_context.enterprise.code : redeemed.error(),
              c.expected)
        << c.reply.body;
    if (!redeemed.ok()) continue;
    // Only the enterprise context changes; quota, token and identities stay.
    AccountSession expected = signed_in();
    expected.enterprise_context = redeemed->enterprise_context;
    EXPECT_EQ(redeemed->session.quota_remaining, expected.quota_remaining);
    EXPECT_EQ(redeemed->session.session_token, expected.session_token);
    EXPECT_EQ(redeemed->session.enterprise_id, expected.enterprise_id);
    EXPECT_EQ(redeemed->session.enterprise_context->role, "admin");
  }
}

TEST(RemoteAccountGateway, SingleSignOnUsesItsOwnBaseAndErrorCodes) {
  EXPECT_EQ(strip_tovimera_path_suffix("http://h:9999/api/tovimera"), "http://h:9999/api");
  EXPECT_EQ(strip_tovimera_path_suffix("http://h:9999/api/TOVIMERA/"), "http://h:9999/api");
  EXPECT_EQ(strip_tovimera_path_suffix("http://h:9999/api/tovimera2"), "http://h:9999/api/tovimera2");
  EXPECT_EQ(strip_tovimera_path_suffix("http://h/x/Tovimera//"), "http://h/x");
  EXPECT_EQ(sso_address("http://h/api//tovimera"), "http://h/api/enterprise/sso/issue");

  FakeAccountService service;
  const std::string root = "http://127.0.0.1:" + std::to_string(service.port());
  // Bases ending in tovimera, in either case and with or without a slash, and a bare /api all
  // reach the same issue path.
  for (const std::string& base : {root + "/api/tovimera", root + "/api/TOVIMERA/", root + "/api"}) {
    Result<SsoIssueResponse> grant = gateway_for(base).issue_enterprise_sso(signed_in(), 42);
    ASSERT_TRUE(grant.ok()) << grant.error();
    EXPECT_EQ(grant->sso_token, "fake-sso-42");
    EXPECT_EQ(service.requests().back().path, "/api/enterprise/sso/issue") << base;
  }
  // A base without the tovimera segment keeps its whole path; only the recorded path is checked,
  // so the result is dropped.
  gateway_for(root + "/api/v2").issue_enterprise_sso(signed_in(), 42).ok();
  EXPECT_EQ(service.requests().back().path, "/api/v2/enterprise/sso/issue");

  const RemoteAccountGateway gateway = gateway_for(service.base_url());
  const std::string grant_json =
      R"({"success":true,"data":{"sso_url":"http://127.0.0.1:1/p","sso_token":"t","expires_at_unix_ms":5}})";
  struct Case {
    CannedReply reply;
    std::string expected;
  };
  // 401, 403 and 500 replies, like 200, are read as envelopes: error_code first, then message,
  // then sso issue failed. An HTML body fails to parse, an empty 502 body counts as unreachable,
  // and 409 is reported raw even with a success body.
  const Case cases[] = {
      {{.status = 403, .body = R"({"success":false,"error_code":"enterprise_access_denied","message":"m"})"},
       "enterprise_access_denied"},
      {{.status = 401, .body = R"({"success":false,"message":"sso_token_invalid"})"}, "sso_token_invalid"},
      {{.status = 500, .body = R"({"success":false})"}, "sso issue failed"},
      {{.status = 502, .body = "<html>bad gateway</html>", .content_type = "text/html"},
       "sso issue response invalid: expected value at line 1 column 1"},
      {{.status = 502, .body = ""}, "gateway_unreachable"},
      {{.status = 409, .body = grant_json}, "HTTP 409: " + grant_json},
      {{.body = R"({"success":true})"}, "sso issue response missing data"},
      {{.body = R"({"success":false,"error_code":"not_an_enterprise_admin"})"}, "not_an_enterprise_admin"},
      {{.body = grant_json}, "ok:t"},
  };
  for (const Case& c : cases) {
    service.set_reply("enterprise/sso/issue", c.reply);
    Result<SsoIssueResponse> grant = gateway.issue_enterprise_sso(signed_in(), 7);
    EXPECT_EQ(grant.ok() ? "ok:" + grant->sso_token : grant.error(), c.expected) << c.reply.body;
  }

  // A refused connection becomes gateway_unreachable. With a failover, an error reply from the
  // failover still surfaces as gateway_unreachable rather than its code x; only a successful
  // failover reply is returned.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/api/tovimera";
  EXPECT_EQ(error_of(gateway_for(closed).issue_enterprise_sso(signed_in(), 7)), "gateway_unreachable");
  service.set_reply("enterprise/sso/issue", CannedReply{.status = 401, .body = R"({"success":false,"error_code":"x"})"});
  EXPECT_EQ(error_of(gateway_for(closed, service.base_url()).issue_enterprise_sso(signed_in(), 7)),
            "gateway_unreachable");
  service.set_reply("enterprise/sso/issue", CannedReply{.body = grant_json});
  Result<SsoIssueResponse> via_failover = gateway_for(closed, service.base_url()).issue_enterprise_sso(signed_in(), 7);
  EXPECT_EQ(via_failover.ok() ? via_failover->sso_token : via_failover.error(), "t");
}

TEST(RemoteAccountGateway, TransportFailuresReachTheUserInChinese) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/api/tovimera";
  FakeAccountService service;
  service.set_reply("login", CannedReply{.body = kAccountReply});
  EXPECT_EQ(error_of(gateway_for(closed).login("13900001111", "password1", "free")),
            "账号服务连接失败，请检查网络后重试");
  // One retry on the failover base after the refused connection.
  Result<AccountSession> failed_over =
      gateway_for(closed, service.base_url()).login("13900001111", "password1", "free");
  EXPECT_EQ(failed_over.ok() ? failed_over->user_id : failed_over.error(), "u-9");
  EXPECT_EQ(error_of(gateway_for("localhost:9999").login("13900001111", "password1", "free")),
            "only http:// account gateway URLs are supported in this build");
}

}  // namespace
}  // namespace tovimera
