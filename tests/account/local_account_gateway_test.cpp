// The local development backend: every operation answers on the PC itself.
#include "account/local_account_gateway.h"

#include <gtest/gtest.h>

#include "account/account_gateway.h"
#include "account/gateway_config.h"
#include "account/remote_account_gateway.h"
#include "common/sha256.h"
#include "common/unix_time.h"
#include "support/error_of.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::error_of;
using testing::set_env;

// The identity carries an enterprise id alongside the personal kind, so the walk-through can show
// that personal sessions drop it.
LocalAccountGateway personal() {
  return LocalAccountGateway(ClientIdentity{"desktop_12345678", "ent-9", AccountKind::Personal});
}

TEST(LocalAccountGateway, WalksThroughAWholeAccountWithoutANetwork) {
  const LocalAccountGateway gateway = personal();
  // Captured before registering, so the session expiry can be bounded from both sides.
  const uint64_t before = *unix_time_secs();

  ASSERT_TRUE(gateway.send_sms_code("13900001111", "register").ok());
  // The phone is passed with spaces, yet the user id matches the trimmed number, "tov_phone_" plus
  // the first 16 hex digits of its SHA-256, while the session keeps the phone exactly as typed.
  Result<AccountSession> registered =
      gateway.register_account(" 13900001111 ", "password1", "1234", "pro");
  ASSERT_TRUE(registered.ok()) << registered.error();
  const std::string user_id = "tov_phone_" + sha256_hex("13900001111").substr(0, 16);
  EXPECT_EQ(registered->user_id, user_id);
  EXPECT_EQ(registered->phone, " 13900001111 ");  // kept as typed
  EXPECT_EQ(registered->plan, "pro");
  EXPECT_EQ(registered->quota_remaining, 100'000'000);
  EXPECT_EQ(registered->account_kind, AccountKind::Personal);
  EXPECT_EQ(registered->enterprise_id, std::nullopt);  // personal, whatever the identity holds
  EXPECT_EQ(registered->api_credential_level, 1);
  // The expiry is one hour (3600 s) after the call, checked between the clock readings taken
  // before and after.
  EXPECT_GE(registered->session_expires_at, before + 3600);
  EXPECT_LE(registered->session_expires_at, *unix_time_secs() + 3600);
  EXPECT_TRUE(registered->session_token.starts_with("tov_session_"));
  // 76 characters: the 12-character prefix plus 64 more.
  EXPECT_EQ(registered->session_token.size(), 76u);
  EXPECT_FALSE(registered->enterprise_context);
  EXPECT_TRUE(registered->available_identities.empty());

  Result<AccountSession> session = gateway.login("13900001111", "password1", "pro");
  ASSERT_TRUE(session.ok()) << session.error();
  EXPECT_EQ(session->user_id, user_id);

  Result<AccountSession> status = gateway.refresh_status(*session);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->session_token, session->session_token);

  // Switching plans only raises the quota: pro to free keeps 100,000,000, free to max lifts it to
  // 500,000,000, and the expiry carries over unchanged.
  Result<AccountSession> smaller = gateway.set_plan(*session, "free");
  ASSERT_TRUE(smaller.ok());
  EXPECT_EQ(smaller->plan, "free");
  EXPECT_EQ(smaller->quota_remaining, 100'000'000);  // never lowered
  Result<AccountSession> larger = gateway.set_plan(*smaller, "max");
  ASSERT_TRUE(larger.ok());
  EXPECT_EQ(larger->quota_remaining, 500'000'000);
  EXPECT_EQ(larger->session_expires_at, session->session_expires_at);

  // Paying 12.5 credits 13 at once with status Success, so 500,000,000 becomes 500,000,013; the
  // receipt has no payment link or parameters.
  Result<RechargeOutcome> recharged = gateway.recharge(*larger, 12.5);
  ASSERT_TRUE(recharged.ok());
  EXPECT_EQ(recharged->session.quota_remaining, 500'000'013);
  const RechargeReceipt& receipt = recharged->receipt;
  EXPECT_EQ(receipt.credited_quota, 13);
  EXPECT_EQ(receipt.expected_quota, 13);
  EXPECT_EQ(receipt.paid_amount, 12.5);
  EXPECT_EQ(receipt.paid_currency, "CNY");
  EXPECT_EQ(receipt.status, RechargeStatus::Success);
  EXPECT_EQ(receipt.quota_remaining, 500'000'013);
  // The order id can be rebuilt from the user id, the amount and the receipt's effective_at.
  EXPECT_EQ(receipt.order_id, make_local_order_id(user_id, 12.5, receipt.effective_at));
  EXPECT_FALSE(receipt.payment_url);
  EXPECT_FALSE(receipt.payment_params);

  // The order id is trimmed before lookup; the status query reports Pending with nothing credited
  // and no expected quota or amount, and it leaves the quota at 500,000,013, so checking the
  // status does not credit again.
  Result<RechargeOutcome> followed = gateway.recharge_status(recharged->session, "  " + receipt.order_id + " ");
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->receipt.order_id, receipt.order_id);
  EXPECT_EQ(followed->receipt.status, RechargeStatus::Pending);
  EXPECT_EQ(followed->receipt.credited_quota, 0);
  EXPECT_EQ(followed->receipt.quota_remaining, 500'000'013);
  EXPECT_FALSE(followed->receipt.expected_quota);
  EXPECT_FALSE(followed->receipt.paid_amount);
  EXPECT_EQ(followed->session.quota_remaining, 500'000'013);

  // A well-formed code joins a fixed demo enterprise with id 1, role member and no department; the
  // quota and the session's null enterprise_id stay unchanged.
  Result<RedeemOutcome> redeemed = gateway.redeem_invitation(followed->session, "AB-12_cd");
  ASSERT_TRUE(redeemed.ok());
  EXPECT_EQ(redeemed->enterprise_context.enterprise.id, 1);
  EXPECT_EQ(redeemed->enterprise_context.enterprise.code, "TOVDEMO1");
  EXPECT_EQ(redeemed->enterprise_context.enterprise.name, "本地开发企业");
  EXPECT_EQ(redeemed->enterprise_context.role, "member");
  EXPECT_FALSE(redeemed->enterprise_context.department);
  EXPECT_EQ(redeemed->session.enterprise_context->enterprise.code, "TOVDEMO1");
  EXPECT_EQ(redeemed->session.quota_remaining, 500'000'013);
  EXPECT_EQ(redeemed->session.enterprise_id, std::nullopt);

  const auto ms_before = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
  // A default-constructed session gets a grant just like a signed-in one; the token and link carry
  // the requested enterprise id and expire 300,000 ms later, with one second of slack allowed.
  for (const AccountSession& any : {redeemed->session, AccountSession{}}) {
    Result<SsoIssueResponse> grant = gateway.issue_enterprise_sso(any, 42);
    ASSERT_TRUE(grant.ok());
    EXPECT_EQ(grant->sso_token, "demo-token-42");
    EXPECT_EQ(grant->sso_url, "http://127.0.0.1:0/sso?token=demo-42");
    EXPECT_GE(grant->expires_at_unix_ms, static_cast<uint64_t>(ms_before) + 300000);
    EXPECT_LE(grant->expires_at_unix_ms, static_cast<uint64_t>(ms_before) + 301000);
  }
  // A negative id is formatted with its sign, which puts a double dash in the token.
  Result<SsoIssueResponse> negative = gateway.issue_enterprise_sso(AccountSession{}, -3);
  ASSERT_TRUE(negative.ok()) << negative.error();
  EXPECT_EQ(negative->sso_token, "demo-token--3");
}

// Each bad argument is rejected with the same text the shared input rules give; when several are
// bad, the first rule reached wins, so a short phone is reported before a short password and a bad
// code before a short password.
TEST(LocalAccountGateway, ChecksInputsWithTheSharedRules) {
  const LocalAccountGateway gateway = personal();
  Result<AccountSession> signed_in = gateway.login("13900001111", "password1", "free");
  ASSERT_TRUE(signed_in.ok()) << signed_in.error();
  const AccountSession session = *signed_in;
  const std::pair<std::string, std::string> cases[] = {
      {error_of(gateway.login("1390000111", "short", "free")), "请输入 11 位中国大陆手机号"},
      {error_of(gateway.login("13900001111", "short", "free")), "密码长度需为 8-32 位"},
      {error_of(gateway.login("13900001111", "password1", "gold")), "unsupported profile"},
      {error_of(gateway.register_account("13900001111", "password1", "123", "free")),
       "请输入正确的短信验证码"},
      {error_of(gateway.reset_password("13900001111", "12", "short", "free")), "请输入正确的短信验证码"},
      {error_of(gateway.change_password(session, "seven77", "12", "short")), "密码长度需为 8-32 位"},
      {error_of(gateway.set_plan(session, "Pro")), "unsupported profile"},
      {error_of(gateway.recharge(session, 0)), "amount must be positive"},
      {error_of(gateway.recharge(session, -5)), "amount must be positive"},
      {error_of(gateway.redeem_invitation(session, "ABCDEFG")), "邀请码长度不正确"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
  EXPECT_EQ(error_of(gateway.send_sms_code("13900001111", "login")), "unsupported sms scene");
  // A valid password change succeeds and keeps the session token.
  Result<AccountSession> unchanged = gateway.change_password(session, "password1", "1234", "password2");
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->session_token, session.session_token);
}

TEST(LocalAccountGateway, IdentityAndEnvironmentShapeTheSessions) {
  // TOVIMERA_SESSION_TOKEN replaces the generated token after trimming, and the override survives
  // set_plan.
  set_env("TOVIMERA_SESSION_TOKEN", "  fixed-token \t");
  // An admin identity without an enterprise id gets "tov_enterprise_default" and credential level
  // 1.
  const LocalAccountGateway admin(ClientIdentity{"desktop_1", std::nullopt, AccountKind::EnterpriseAdmin});
  Result<AccountSession> session = admin.login("13900001111", "password1", "plus");
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(session->session_token, "fixed-token");
  EXPECT_EQ(session->enterprise_id, "tov_enterprise_default");
  EXPECT_EQ(session->api_credential_level, 1);
  Result<AccountSession> upgraded = admin.set_plan(*session, "pro");
  ASSERT_TRUE(upgraded.ok()) << upgraded.error();
  EXPECT_EQ(upgraded->session_token, "fixed-token");

  // A member keeps the enterprise id from its identity and gets credential level 2.
  const LocalAccountGateway member(ClientIdentity{"desktop_1", "42", AccountKind::EnterpriseMember});
  session = member.login("13900001111", "password1", "plus");
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(session->enterprise_id, "42");
  EXPECT_EQ(session->api_credential_level, 2);

  // Saturates instead of wrapping to a negative quota.
  AccountSession full = *session;
  // Starting one below the int64 maximum, adding the quota for an amount of 5 ends exactly at the
  // maximum.
  full.quota_remaining = std::numeric_limits<int64_t>::max() - 1;
  Result<RechargeOutcome> recharged = member.recharge(full, 5);
  ASSERT_TRUE(recharged.ok()) << recharged.error();
  EXPECT_EQ(recharged->session.quota_remaining, std::numeric_limits<int64_t>::max());
}

TEST(CreateAccountGateway, ChoosesTheBackendFromTheEnvironment) {
  // TOVIMERA_USER_ID becomes the identity's user id for either backend.
  set_env("TOVIMERA_USER_ID", "u-test");
  set_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL", "http://127.0.0.1:1/f");
  // The word local selects the local backend regardless of case, surrounding whitespace or
  // trailing slashes.
  for (const char* local : {"local", " LOCAL/ ", "\tLoCaL///"}) {
    set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", local);
    const auto gateway = create_account_gateway();
    const auto* chosen = dynamic_cast<const LocalAccountGateway*>(gateway.get());
    ASSERT_NE(chosen, nullptr) << local;
    EXPECT_EQ(chosen->identity().user_id, "u-test");
  }
  struct Case {
    const char* url;  // nullptr: unset
    const char* failover;
    std::string base;
    std::optional<std::string> expected_failover;
  };
  // Any other value selects the remote backend, with surrounding whitespace and trailing slashes
  // removed, so localhost counts as remote. An unset, blank or slash-only URL falls back to the
  // built-in base. An explicit failover is trimmed the same way, and OFF removes it. A custom URL
  // with no failover gets none, while an unset or slash-only URL also gets the built-in failover.
  const Case cases[] = {
      {"localhost", nullptr, "localhost", std::nullopt},
      {"  http://127.0.0.1:5/api///  ", nullptr, "http://127.0.0.1:5/api", std::nullopt},
      {"http://127.0.0.1:5/api", "http://127.0.0.1:6/f/", "http://127.0.0.1:5/api", "http://127.0.0.1:6/f"},
      {nullptr, nullptr, built_in_account_base(), built_in_account_failover_base()},
      {"/", nullptr, built_in_account_base(), built_in_account_failover_base()},
      {"   ", "OFF", built_in_account_base(), std::nullopt},
  };
  for (const Case& c : cases) {
    // Each variable is either set or unset in every case, so no case inherits the previous case's
    // values.
    if (c.url) set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", c.url); else testing::unset_env("TOVIMERA_ACCOUNT_GATEWAY_URL");
    if (c.failover) set_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL", c.failover); else testing::unset_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL");
    const auto gateway = create_account_gateway();
    const auto* remote = dynamic_cast<const RemoteAccountGateway*>(gateway.get());
    ASSERT_NE(remote, nullptr) << (c.url ? c.url : "(unset)");
    EXPECT_EQ(remote->transport().base_url, c.base);
    EXPECT_EQ(remote->transport().failover_base_url, c.expected_failover) << c.base;
    EXPECT_EQ(remote->identity().user_id, "u-test");
  }
}

}  // namespace
}  // namespace tovimera
