// The ten account bodies against both real backends: the local development
// backend and the remote one talking to the fake account service on
// loopback. What each stores, the log line it writes (and never a secret),
// the order of its steps, and what a refusal or a failed call leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "fake-account-server/fake_account_service.h"
#include "orchestrator/orchestrator.h"
#include "orchestrator/phone_mask.h"
#include "orchestrator_fixture.h"
#include "support/error_of.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::CannedReply;
using testing::error_of;
using testing::fault_while_holding_the_lock;
using testing::FakeAccountService;
using testing::history_line;
using testing::log_file;
using testing::log_messages;
using testing::read_file;
using testing::set_env;
using testing::sign_in;
using testing::TestClock;
using testing::test_orchestrator;
using testing::write_file;
using Lines = std::vector<std::string>;

// Sample inputs; the first test scans the log file to prove none of them, nor any session token,
// was ever written.
constexpr const char* kPhone = "13900001111";
// The form mask_phone gives kPhone: its first three and last four characters around four stars.
constexpr const char* kMaskedPhone = "139****1111";
constexpr const char* kPassword = "Secret-pass-123";
constexpr const char* kNewPassword = "Fresh-pass-456";
constexpr const char* kSmsCode = "246810";
constexpr const char* kInvitationCode = "INVITE-code_2024xyz";

// The two account backends each parameterized test runs against.
enum class Backend { kLocal, kRemote };

// Names the instances so results read LocalBackend or FakeAccountServer.
std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kLocal ? "LocalBackend" : "FakeAccountServer";
}

// A whole account reply of the service with `fields` (plan, quota, token
// and what else the test needs).
std::string account_reply(std::string_view fields) {
  // Fixed fields of the account reply; `fields` must not end in a comma, since the closing brace
  // is appended directly after it.
  return R"({"user_id":"u-2","phone":"13900001111","account_kind":"personal",)"
         R"("enterprise_id":null,"session_expires_at":1900000000,"api_credential_level":1,)"
         R"("effective_at":1800000000,)" +
         std::string(fields) + "}";
}

class AccountBodiesTest : public ::testing::TestWithParam<Backend> {
 protected:
  // The gateway URL variable picks the backend: the fake service's base URL for remote, the word
  // local otherwise, set before the orchestrator is built.
  void SetUp() override {
    if (GetParam() == Backend::kRemote) {
      service_ = std::make_unique<FakeAccountService>();
      set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", service_->base_url());
    } else {
      set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", "local");
    }
    // Held in an optional so it can be built in SetUp, after the environment is set, with clock_.
    orchestrator_.emplace(test_orchestrator(clock_));
  }

  const Orchestrator& orchestrator() const { return *orchestrator_; }
  bool remote() const { return GetParam() == Backend::kRemote; }

  // The requests the fake service saw, by endpoint; none for the local
  // backend.
  std::vector<std::string> endpoints() const {
    std::vector<std::string> seen;
    if (!service_) return seen;
    for (const auto& request : service_->requests()) seen.push_back(request.endpoint);
    return seen;
  }

  // Copies the status under the state lock; if the lock fails it records a failure and returns a
  // default status.
  RuntimeStatus status() const {
    Result<Orchestrator::StateAccess> state = orchestrator().lock_state();
    EXPECT_TRUE(state.ok());
    return state.ok() ? (*state)->status : RuntimeStatus{};
  }

  // Returns "(signed out)" when there is no session, so token checks still have a string to
  // compare.
  std::string session_token() const {
    std::optional<AccountSession> session = orchestrator().current_session();
    return session ? session->session_token : "(signed out)";
  }

  // The line a recharge body wrote for the receipt it stored.
  std::string recharge_line(std::string_view what) const {
    // Rebuilds the expected line from the stored receipt; `what` sits between the order id and
    // "status=": " " for a recharge and " refreshed " for a poll.
    const RechargeReceipt receipt = status().last_recharge.value();
    return "recharge " + receipt.order_id + std::string(what) + "status=" +
           std::string(recharge_status_log_name(receipt.status)) +
           " credited_quota=" + std::to_string(receipt.credited_quota);
  }

  // Compares only the log lines added since the previous call, then moves the mark; the min keeps
  // the start in range if the log is shorter than the mark.
  void expect_new_lines(const Lines& want) {
    const Lines all = log_messages();
    const Lines added(all.begin() + static_cast<long>(std::min(seen_lines_, all.size())),
                      all.end());
    EXPECT_EQ(added, want);
    seen_lines_ = all.size();
  }

  std::unique_ptr<FakeAccountService> service_;
  TestClock clock_;
  std::optional<Orchestrator> orchestrator_;
  // How many log lines expect_new_lines has already checked.
  size_t seen_lines_ = 0;
};

TEST_P(AccountBodiesTest, EveryBodyStoresLogsAndNeverWritesASecret) {
  std::vector<std::string> tokens;

  // Signed out: the code is asked for and nothing in the state changes.
  Result<RuntimeStatus> sent = orchestrator().send_sms_code(std::string(" ") + kPhone + " ", "register");
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_FALSE(sent->authenticated);
  EXPECT_FALSE(orchestrator().current_session().has_value());
  expect_new_lines({"sms code requested scene=register phone=139****1111"});

  // A signed-out plan change only picks the plan the sign-in asks for.
  Result<RuntimeStatus> planned = orchestrator().set_profile("pro");
  ASSERT_TRUE(planned.ok()) << planned.error();
  EXPECT_FALSE(planned->authenticated);
  // The chosen plan is kept in the status even though no session exists.
  EXPECT_EQ(planned->active_profile, "pro");
  expect_new_lines({"active profile set to pro"});

  Result<RuntimeStatus> registered = orchestrator().register_account(kPhone, kPassword, kSmsCode);
  ASSERT_TRUE(registered.ok()) << registered.error();
  EXPECT_TRUE(registered->authenticated);
  // The registration takes up the plan chosen while signed out.
  EXPECT_EQ(registered->active_profile, "pro");
  ASSERT_TRUE(registered->account.has_value());
  EXPECT_EQ(registered->account->phone_masked, kMaskedPhone);
  EXPECT_TRUE(registered->account->session_token_present);
  EXPECT_EQ(registered->quota_remaining, orchestrator().current_session()->quota_remaining);
  // Each token is kept so the final scan can check the log never contains one.
  tokens.push_back(session_token());
  // The maintenance ran with the command's name and its status is the reply.
  ASSERT_TRUE(registered->codex_history.has_value());
  // history_line(name) is the line the maintenance writes for a command, here right after the
  // account line.
  expect_new_lines({"registered tovimera gateway account phone=139****1111",
                    history_line("register")});

  Result<RuntimeStatus> logged_in = orchestrator().login(kPhone, kPassword);
  ASSERT_TRUE(logged_in.ok()) << logged_in.error();
  EXPECT_TRUE(logged_in->authenticated);
  tokens.push_back(session_token());
  expect_new_lines({"logged in tovimera gateway account phone=139****1111", history_line("login")});

  Result<RuntimeStatus> reset = orchestrator().reset_password(kPhone, kSmsCode, kNewPassword);
  ASSERT_TRUE(reset.ok()) << reset.error();
  EXPECT_TRUE(reset->authenticated);
  expect_new_lines({"reset tovimera password phone=139****1111", history_line("reset_password")});

  Result<RuntimeStatus> changed = orchestrator().change_password(kNewPassword, kSmsCode, kPassword);
  ASSERT_TRUE(changed.ok()) << changed.error();
  expect_new_lines({"changed tovimera password", history_line("change_password")});

  Result<RuntimeStatus> refreshed = orchestrator().refresh_account();
  ASSERT_TRUE(refreshed.ok()) << refreshed.error();
  expect_new_lines({"refreshed tovimera account quota", history_line("refresh_account")});

  Result<RuntimeStatus> recharged = orchestrator().recharge(50.0);
  ASSERT_TRUE(recharged.ok()) << recharged.error();
  ASSERT_TRUE(recharged->last_recharge.has_value());
  EXPECT_EQ(recharged->quota_remaining, orchestrator().current_session()->quota_remaining);
  expect_new_lines({recharge_line(" "), history_line("recharge")});

  const std::string order_id = recharged->last_recharge->order_id;
  // The order id is padded with spaces and a tab; the remote check below shows it was sent
  // trimmed.
  Result<RuntimeStatus> polled = orchestrator().refresh_recharge("  " + order_id + "\t");
  ASSERT_TRUE(polled.ok()) << polled.error();
  EXPECT_EQ(polled->last_recharge->order_id, order_id);
  expect_new_lines({recharge_line(" refreshed "), history_line("refresh_recharge")});

  Result<RuntimeStatus> redeemed = orchestrator().redeem_invitation(kInvitationCode);
  ASSERT_TRUE(redeemed.ok()) << redeemed.error();
  ASSERT_TRUE(redeemed->account.has_value());
  EXPECT_TRUE(redeemed->account->enterprise_context.has_value());
  // No maintenance after a redemption.
  expect_new_lines({"redeemed enterprise invitation code"});

  // Signed in: the maintenance runs before the line naming the plan.
  Result<RuntimeStatus> upgraded = orchestrator().set_profile("max");
  ASSERT_TRUE(upgraded.ok()) << upgraded.error();
  EXPECT_EQ(upgraded->active_profile, "max");
  tokens.push_back(session_token());
  // Unlike the other bodies, the maintenance line comes before the body's own line here.
  expect_new_lines({history_line("set_profile"), "active profile set to max"});

  if (remote()) {
    // One request per body in call order; the signed-out plan change sent none, while the
    // signed-in one went to plan.
    EXPECT_EQ(endpoints(), (std::vector<std::string>{"sms/send", "register", "login",
                                                     "password/reset", "password/change", "status",
                                                     "recharge", "recharge/status",
                                                     "membership/redeem", "plan"}));
    // The trimmed order id went out, and the sign-in asked for the plan
    // chosen while signed out.
    EXPECT_NE(service_->requests().at(7).body.find("\"order_id\":\"" + order_id + "\""),
              std::string::npos);
    EXPECT_NE(service_->requests().at(1).body.find("\"plan\":\"pro\""), std::string::npos);
  }

  const std::string log = read_file(log_file());
  // Even the plain phone must be absent; only its masked form is logged.
  for (const std::string& secret : {std::string(kPassword), std::string(kNewPassword),
                                    std::string(kSmsCode), std::string(kInvitationCode),
                                    std::string(kPhone)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  for (const std::string& token : tokens) {
    // Every token must be non-empty before its absence from the log means anything.
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(log.find(token), std::string::npos) << token;
  }
}

TEST_P(AccountBodiesTest, InputRefusalsComeBeforeAnyLockOrRequest) {
  // Breaks the state lock first, so any body that reached the lock would answer "orchestrator lock
  // poisoned"; the input errors prove those checks come before locking.
  fault_while_holding_the_lock(orchestrator());
  struct Case {
    const char* name;
    Result<RuntimeStatus> outcome;
    const char* want;
  };
  // Each call runs as the array is built, after the lock is broken; plan names are matched
  // exactly, and an order id made only of blanks, including U+3000, counts as missing.
  const Case cases[] = {
      {"capital plan", orchestrator().set_profile("Pro"), "unsupported profile"},
      {"blank before plan", orchestrator().set_profile(" pro"), "unsupported profile"},
      {"empty plan", orchestrator().set_profile(""), "unsupported profile"},
      {"zero amount", orchestrator().recharge(0.0), "amount must be positive"},
      {"negative amount", orchestrator().recharge(-5.0), "amount must be positive"},
      {"NaN amount", orchestrator().recharge(std::nan("")), "amount must be positive"},
      {"blank order id", orchestrator().refresh_recharge(" \t\u3000"), "order id is required"},
      {"empty order id", orchestrator().refresh_recharge(""), "order id is required"},
      // Past the input checks the broken lock answers.
      {"valid amount", orchestrator().recharge(1.0), "orchestrator lock poisoned"},
      {"valid plan", orchestrator().set_profile("plus"), "orchestrator lock poisoned"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.outcome), c.want) << c.name;
  // Neither backend sent a request nor wrote a log line.
  EXPECT_TRUE(endpoints().empty());
  EXPECT_TRUE(log_messages().empty());
}

TEST_P(AccountBodiesTest, BodiesThatNeedASessionRefuseWhileSignedOut) {
  // The five bodies that need a session all refuse with one message; sign-in, SMS and plan bodies
  // are left out because they work signed out.
  const Result<RuntimeStatus> outcomes[] = {
      orchestrator().change_password(kPassword, kSmsCode, kNewPassword),
      orchestrator().refresh_account(),
      orchestrator().recharge(10.0),
      orchestrator().refresh_recharge("order-1"),
      orchestrator().redeem_invitation(kInvitationCode),
  };
  for (const Result<RuntimeStatus>& outcome : outcomes) {
    EXPECT_EQ(error_of(outcome), "please login first");
  }
  EXPECT_TRUE(endpoints().empty());
  EXPECT_TRUE(log_messages().empty());
}

TEST_P(AccountBodiesTest, RefusedSignInStoresAndLogsNothing) {
  if (remote()) {
    // The service refuses the login with success false and its own message.
    service_->set_reply("login", CannedReply{.body = R"({"success":false,"message":"手机号或密码错误"})"});
  }
  // The local backend refuses a password that breaks its length rule; the
  // service answers with its own words.
  const char* password = remote() ? kPassword : "short";
  Result<RuntimeStatus> outcome = orchestrator().login(kPhone, password);
  // The refusal text is passed through as the error for both backends.
  EXPECT_EQ(error_of(outcome), remote() ? "手机号或密码错误" : "密码长度需为 8-32 位");
  EXPECT_FALSE(orchestrator().is_authenticated());
  EXPECT_FALSE(orchestrator().current_session().has_value());
  // No account is shown in the status either.
  EXPECT_FALSE(status().account.has_value());
  EXPECT_TRUE(log_messages().empty());
}

TEST_P(AccountBodiesTest, RefusedCallWhileSignedInKeepsTheStoredAccount) {
  sign_in(orchestrator());
  // The whole status is captured so its JSON can show nothing changed.
  const RuntimeStatus before = status();
  // Both backends check these inputs before anything is sent.
  EXPECT_EQ(error_of(orchestrator().redeem_invitation("bad code!")), "邀请码包含非法字符");
  EXPECT_EQ(error_of(orchestrator().change_password(kPassword, "12", kNewPassword)),
            "请输入正确的短信验证码");
  EXPECT_EQ(status().to_json(), before.to_json());
  // The token is still the one sign_in left.
  EXPECT_EQ(session_token(), "tok-session-secret");
  EXPECT_TRUE(endpoints().empty());
  EXPECT_TRUE(log_messages().empty());
}

TEST_P(AccountBodiesTest, SignInWhileSignedInReplacesTheSession) {
  sign_in(orchestrator());
  // A second login with another phone while already signed in.
  Result<RuntimeStatus> logged_in = orchestrator().login("13800002222", kPassword);
  ASSERT_TRUE(logged_in.ok()) << logged_in.error();
  EXPECT_NE(session_token(), "tok-session-secret");
  EXPECT_EQ(orchestrator().current_session()->phone, "13800002222");
  EXPECT_EQ(logged_in->account->phone_masked, "138****2222");
  // The plan asked for is the active one: "pro" from the first session.
  EXPECT_EQ(logged_in->active_profile, "pro");
  // The log holds only this login's two lines, with the new phone masked.
  EXPECT_EQ(log_messages(),
            (Lines{"logged in tovimera gateway account phone=138****2222", history_line("login")}));
}

TEST_P(AccountBodiesTest, UnwritableLogFailsTheSignInYetTheAccountStaysStored) {
  // A regular file sits at the log folder's path, so writing the log fails.
  write_file(log_file().parent_path(), "a file where the log folder belongs");
  Result<RuntimeStatus> outcome = orchestrator().login(kPhone, kPassword);
  // The sign-in reports the log failure as its error.
  ASSERT_FALSE(outcome.ok());
  EXPECT_FALSE(outcome.error().empty());
  Result<RuntimeStatus> shown = orchestrator().get_status();
  ASSERT_TRUE(shown.ok()) << shown.error();
  // The session was stored before the log write failed, so the account is still shown.
  EXPECT_TRUE(shown->authenticated);
  // The maintenance did not run: no history was refreshed.
  EXPECT_FALSE(shown->codex_history.has_value());
}

// Runs every TEST_P above once per backend, named by backend_name.
INSTANTIATE_TEST_SUITE_P(Backends, AccountBodiesTest,
                         ::testing::Values(Backend::kLocal, Backend::kRemote), backend_name);

// The remote backend against the fake service, signed in on the plan "pro".
class AccountBodiesFakeServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", service_.base_url());
    orchestrator_.emplace(test_orchestrator(clock_));
    sign_in(*orchestrator_);
  }

  // Declared before orchestrator_, so it is built first and destroyed last; SetUp reads its
  // base_url.
  FakeAccountService service_;
  TestClock clock_;
  std::optional<Orchestrator> orchestrator_;
};

// A working service that says no this time: the answer is its text and
// the stored account, plan and receipt stay as they were.
TEST_F(AccountBodiesFakeServerTest, ServiceRefusalChangesNothingStored) {
  const Orchestrator& orchestrator = *orchestrator_;
  // A recharge first, so a stored receipt exists and must survive the refusals.
  ASSERT_TRUE(orchestrator.recharge(5.0).ok());
  RuntimeStatus before;
  {
    Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    before = (*state)->status;
  }
  const size_t lines_before = log_messages().size();

  const CannedReply refused{.body = R"({"success":false,"message":"service busy"})"};
  // Every endpoint the bodies below use now answers with success false.
  for (const char* endpoint : {"status", "recharge", "recharge/status", "plan", "password/change",
                               "membership/redeem", "sms/send"}) {
    service_.set_reply(endpoint, refused);
  }
  // Seven bodies, one for each refused endpoint, each returning the service's message.
  const Result<RuntimeStatus> outcomes[] = {
      orchestrator.refresh_account(),
      orchestrator.recharge(10.0),
      orchestrator.refresh_recharge("fake_order_1"),
      orchestrator.set_profile("max"),
      orchestrator.change_password(kPassword, kSmsCode, kNewPassword),
      orchestrator.redeem_invitation(kInvitationCode),
      orchestrator.send_sms_code(kPhone, "register"),
  };
  for (const Result<RuntimeStatus>& outcome : outcomes) EXPECT_EQ(error_of(outcome), "service busy");

  Result<Orchestrator::StateAccess> after = orchestrator.lock_state();
  ASSERT_TRUE(after.ok());
  EXPECT_EQ((*after)->status.to_json(), before.to_json());
  // The plan stays pro although max was asked for.
  EXPECT_EQ((*after)->status.active_profile, "pro");
  EXPECT_EQ((*after)->session->session_token, "fake-session-token");
  // Refused bodies add no log line.
  EXPECT_EQ(log_messages().size(), lines_before);
}

TEST_F(AccountBodiesFakeServerTest, SignedInPlanChangeKeepsThePlanTheServiceAnswered) {
  // The plan reply names plus although max is asked for, and brings a new quota and token.
  service_.set_reply("plan", CannedReply{.body = account_reply(R"("plan":"plus",)"
                                                               R"("quota_remaining":42,)"
                                                               R"("session_token":"tok-2")")});
  Result<RuntimeStatus> outcome = orchestrator_->set_profile("max");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // The stored plan, quota and token come from the reply, not from the request.
  EXPECT_EQ(outcome->active_profile, "plus");
  EXPECT_EQ(outcome->quota_remaining, 42);
  EXPECT_EQ(orchestrator_->current_session()->session_token, "tok-2");
  // The line names the plan asked for.
  EXPECT_EQ(log_messages().back(), "active profile set to max");
  ASSERT_EQ(service_.requests().size(), 1u);
  // The request itself did ask for max.
  EXPECT_NE(service_.requests()[0].body.find("\"plan\":\"max\""), std::string::npos);
}

TEST_F(AccountBodiesFakeServerTest, RechargeLinesNameTheStatusVariant) {
  // Only the poll is canned; the recharge gets the service's default reply, which the first log
  // line shows as fake_order_1, Pending and 0.
  service_.set_reply("recharge/status",
                     CannedReply{.body = account_reply(
                                     R"("plan":"pro","quota_remaining":7,"session_token":"tok-3",)"
                                     R"("order_id":"ord-9","status":"failed","credited_quota":-3)")});
  ASSERT_TRUE(orchestrator_->recharge(12.5).ok());
  Result<RuntimeStatus> polled = orchestrator_->refresh_recharge("ord-9");
  ASSERT_TRUE(polled.ok()) << polled.error();
  EXPECT_EQ(polled->last_recharge->order_id, "ord-9");
  const Lines lines = log_messages();
  // The poll's line is at index 2, after the recharge's maintenance line; the status is logged by
  // its variant name Failed, and the negative quota is kept as sent.
  EXPECT_EQ(lines.at(0), "recharge fake_order_1 status=Pending credited_quota=0");
  EXPECT_EQ(lines.at(2), "recharge ord-9 refreshed status=Failed credited_quota=-3");
}

TEST(PhoneMaskTest, ShowsThreeAndFourCharactersOfAnElevenCharacterPhone) {
  struct Case {
    std::string phone, want;
  };
  // Surrounding blanks, including U+3000, are trimmed first; any other length or a country prefix
  // gives "***", and "ab中defghi" has only nine characters.
  const Case cases[] = {
      {"13900001111", "139****1111"},
      {" 13900001111\u3000", "139****1111"},
      {"1390000111", "***"},
      {"139000011112", "***"},
      {"+8613900001111", "***"},
      {"", "***"},
      // Eleven characters, not eleven bytes.
      {"一二三四五六七八九十百", "一二三****八九十百"},
      {"ab中defghi", "***"},
  };
  // Each mismatch names the phone that produced it.
  for (const Case& c : cases) EXPECT_EQ(mask_phone(c.phone), c.want) << c.phone;
}

}  // namespace
}  // namespace tovimera
