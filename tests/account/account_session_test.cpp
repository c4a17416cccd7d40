/*
 * Tests that canned gateway answers become account sessions, runtime statuses and recharge
 * receipts, and pins their exact JSON. response_from builds one fixed base answer and splices
 * extra fields onto it, so each case varies only what it adds. The cases check plan fallback,
 * phone masking, hiding of the token, rounding and clamping of credited quota, the digest in a
 * local order id, and payment parameter ordering. Some expected forms come from the shared sample
 * records through the wire helper.
 */
#include "account/account_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "account/account_runtime_status.h"
#include "account/recharge_receipt.h"
#include "common/sha256.h"
#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

// Keeps the first 16 hex digits of the SHA-256 digest, the same width as the digest part the order
// id regex expects.
std::string sha256_prefix_for_test(std::string_view input) { return sha256_hex(input).substr(0, 16); }

// Each extra must begin with a comma, because it is spliced in after "effective_at":7 and before
// the closing brace; an empty extra gives the base object unchanged. If parsing fails, the test is
// marked failed and a default response is returned so the caller can still run.
GatewayResponse response_from(std::string_view extra) {
  const std::string body =
      R"({"user_id":"u1","account_kind":"enterprise_admin","plan":"","quota_remaining":-3,)"
      R"("session_token":"secret-token","session_expires_at":99,"api_credential_level":2,)"
      R"("effective_at":7)" +
      std::string(extra) + "}";
  Result<GatewayResponse> response = GatewayResponse::from_json(body);
  EXPECT_TRUE(response) << response.error();
  return response ? *response : GatewayResponse{};
}

// The base answer's plan is empty, so the requested "plus" is used. The other fields come straight
// from the answer, including the negative quota -3.
TEST(AccountSession, TakesTheAccountFieldsAndFallsBackToTheRequestedPlan) {
  AccountSession session = AccountSession::from_gateway_response(
      response_from(R"(,"phone":"13900001111","enterprise_id":"e1","order_id":"o",)"
                    R"("available_identities":[{"type":"individual"}])"),
      "plus");
  EXPECT_EQ(session.user_id, "u1");
  EXPECT_EQ(session.plan, "plus");
  EXPECT_EQ(session.account_kind, AccountKind::EnterpriseAdmin);
  EXPECT_EQ(session.quota_remaining, -3);
  EXPECT_EQ(session.session_token, "secret-token");
  EXPECT_EQ(session.phone, "13900001111");
  EXPECT_EQ(session.enterprise_id, "e1");
  EXPECT_EQ(session.available_identities.size(), 1u);

  GatewayResponse pro = response_from("");
  pro.plan = "pro";
  EXPECT_EQ(AccountSession::from_gateway_response(pro, "free").plan, "pro");
  // A single blank is not empty, so it is kept untrimmed and the requested "free" is not used.
  pro.plan = " ";
  EXPECT_EQ(AccountSession::from_gateway_response(pro, "free").plan, " ");
}

TEST(AccountRuntimeStatus, MasksThePhoneAndNeverCarriesTheToken) {
  struct Case {
    std::string phone, want;
  };
  // Only a text that is 11 bytes after trimming is masked, keeping its first three and last four
  // bytes. A leading plus, ten digits, or a character split at byte 3 each give "***".
  const Case cases[] = {
      {"13900001111", "139****1111"},
      {" 13900001111\t", "139****1111"},
      {"+8613900001111", "***"},
      {"1390000111", "***"},
      {"ab中defghi", "***"},  // 11 bytes, but byte 3 is inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(mask_session_phone(c.phone), c.want) << c.phone;

  AccountSession session = AccountSession::from_gateway_response(
      response_from(R"(,"enterprise_context":{"enterprise":{"id":-1,"code":"c","name":"n"},"role":"r"},)"
                    R"("available_identities":[{"type":"enterprise_admin","enterprise_id":5,)"
                    R"("enterprise_code":"ec","enterprise_display_name":"企业","role":"owner"}])"),
      "free");
  // The base answer has no phone, so phone_masked is null. enterprise_id is null even though the
  // enterprise context carries id -1. The token shows up only as session_token_present.
  const std::string json = json_wire_text(AccountRuntimeStatus::from_session(session).to_json());
  EXPECT_EQ(json,
            R"({"user_id":"u1","phone_masked":null,"account_kind":"enterprise_admin","enterprise_id":null,)"
            R"("api_credential_level":2,"session_token_present":true,"session_expires_at":99,)"
            R"("enterprise_context":{"enterprise":{"id":-1,"code":"c","name":"n"},"department":null,"role":"r"},)"
            R"("available_identities":[{"type":"enterprise_admin","enterprise_id":5,"enterprise_code":"ec",)"
            R"("enterprise_display_name":"企业","role":"owner","brand_logo_url":null,"brand_login_title":null,)"
            R"("brand_color":null}]})");
  // Checks the whole wire text, not only the known keys, for any trace of the token.
  EXPECT_EQ(json.find("secret-token"), std::string::npos);

  // A blank token counts as present; only the empty string reads as absent, as the last check
  // shows.
  session.session_token = " ";
  session.phone = "13900001111";
  session.available_identities.clear();
  const Json blank = AccountRuntimeStatus::from_session(session).to_json();
  EXPECT_EQ(blank["session_token_present"], true);
  EXPECT_EQ(blank["phone_masked"], "139****1111");
  EXPECT_EQ(json_wire_text(blank["available_identities"]), "[]");
  session.session_token.clear();
  EXPECT_EQ(AccountRuntimeStatus::from_session(session).to_json()["session_token_present"], false);
}

TEST(RechargeReceipt, FieldsFromTheAnswer) {
  struct Case {
    std::string extra;
    double amount;
    std::string want_status;
    int64_t want_credited;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // credited_quota is the amount rounded half away from zero (2.5 → 3, -2.5 → -3, 99.4 → 99). NaN
  // gives 0, and ±1e300 clamps to the int64 limits. A pending or failed status credits 0, unless
  // the answer gives credited_quota itself, as with -4.
  const Case cases[] = {
      {R"(,"status":"pending")", 2.5, "pending", 0},
      {R"(,"status":"failed")", 2.5, "failed", 0},
      {"", 2.5, "success", 3},
      {"", -2.5, "success", -3},
      {"", 99.4, "success", 99},
      {"", nan, "success", 0},
      {"", 1e300, "success", std::numeric_limits<int64_t>::max()},
      {"", -1e300, "success", std::numeric_limits<int64_t>::min()},
      {R"(,"status":"pending","credited_quota":-4)", 2.5, "pending", -4},
  };
  for (const Case& c : cases) {
    const RechargeReceipt receipt =
        RechargeReceipt::from_gateway_response("u1", c.amount, 50, response_from(c.extra));
    EXPECT_EQ(recharge_status_wire_name(receipt.status), c.want_status) << c.extra << c.amount;
    EXPECT_EQ(receipt.credited_quota, c.want_credited) << c.extra << c.amount;
    // quota_remaining is the value passed in (50), not the answer's -3.
    EXPECT_EQ(receipt.quota_remaining, 50);
  }
}

TEST(RechargeReceipt, OrderIdAndPaymentParameters) {
  const RechargeReceipt made = RechargeReceipt::from_gateway_response("u1", 100.0, 1, response_from(""));
  // The base answer has no order_id, so one is made locally from the user, the amount and the
  // answer's effective_at (7).
  EXPECT_TRUE(std::regex_match(made.order_id, std::regex("tov_order_[0-9a-f]{16}"))) << made.order_id;
  EXPECT_EQ(made.order_id, make_local_order_id("u1", 100, 7));
  // The amount is written as "100" and "12.5": digests of the exact inputs.
  EXPECT_EQ(make_local_order_id("u1", 100.0, 7), "tov_order_" + sha256_prefix_for_test("u11007"));
  EXPECT_EQ(make_local_order_id("u1", 12.5, 7), "tov_order_" + sha256_prefix_for_test("u112.57"));
  EXPECT_NE(make_local_order_id("u1", 100, 8), made.order_id);
  // An order_id that is present but empty in the answer is kept as is; no local one is made.
  EXPECT_EQ(RechargeReceipt::from_gateway_response("u1", 1, 1, response_from(R"(,"order_id":"")")).order_id, "");
  // With no payment_params in the answer, the field stays absent.
  EXPECT_FALSE(made.payment_params);

  const RechargeReceipt receipt = RechargeReceipt::from_gateway_response(
      "u1", 12.5, -9,
      response_from(R"(,"payment_params":{"b":"2","a":"1","B":"x"},"paid_amount":12.5,)"
                    R"("paid_currency":"CNY","expected_quota":1000)"));
  // payment_params are written as pairs sorted by key in byte order, so "B" comes before "a" and
  // "b". credited_quota is 13, from 12.5 rounded.
  EXPECT_EQ(json_wire_text(receipt.to_json()),
            R"({"order_id":")" + receipt.order_id +
                R"(","status":"success","credited_quota":13,"effective_at":7,"quota_remaining":-9,)"
                R"("expected_quota":1000,"paid_amount":12.5,"paid_currency":"CNY","payment_url":null,)"
                R"("payment_params":[["B","x"],["a","1"],["b","2"]]})");

  RechargeReceipt empty = RechargeReceipt::from_gateway_response(
      "u1", 1, 1, response_from(R"(,"payment_params":{})"));
  // JSON has no infinity, so an infinite paid amount is written as null. An empty params object
  // gives [], while absent params give null.
  empty.paid_amount = std::numeric_limits<double>::infinity();
  const Json json = empty.to_json();
  EXPECT_EQ(json_wire_text(json["payment_params"]), "[]");
  EXPECT_TRUE(json["paid_amount"].is_null());
  EXPECT_TRUE(json["expected_quota"].is_null());
  EXPECT_TRUE(made.to_json()["payment_params"].is_null());
}

// quota_remaining is int64 min, which checks that the full integer is written exactly. Clearing
// the optionals yields null for each of them.
TEST(RechargeReceipt, ExactJsonForms) {
  const double kInf = std::numeric_limits<double>::infinity();
  RechargeReceipt infinite = testing::pending_receipt();
  infinite.paid_amount = -kInf;
  infinite.payment_params.reset();
  infinite.expected_quota.reset();
  RechargeReceipt paid = testing::pending_receipt();
  paid.paid_amount = 12.5;
  paid.paid_currency = "CNY";
  paid.payment_url = "http://127.0.0.1/pay";
  paid.payment_params = std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}};

  const WireCase cases[] = {
      {"pending, amount not a number", wire(testing::pending_receipt()),
       std::string(testing::kReceipt)},
      {"receipt, infinite amount, no params", wire(infinite),
       R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
       R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":null,)"
       R"("paid_amount":null,"paid_currency":null,"payment_url":null,"payment_params":null})"},
      {"receipt, paid", wire(paid),
       R"({"order_id":"tov_order_0123456789abcdef","status":"pending","credited_quota":-7,)"
       R"("effective_at":1,"quota_remaining":-9223372036854775808,"expected_quota":100,)"
       R"("paid_amount":12.5,"paid_currency":"CNY","payment_url":"http://127.0.0.1/pay",)"
       R"("payment_params":[["a","1"],["b","2"]]})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(AccountRuntimeStatus, ExactJsonForm) {
  // The full status form must match the shared sample text byte for byte.
  EXPECT_EQ(wire(testing::account_status()), testing::kAccount);
}

}  // namespace
}  // namespace tovimera
