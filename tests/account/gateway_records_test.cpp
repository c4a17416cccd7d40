/*
 * Checks how GatewayResponse and the envelope types read JSON bodies, by turning each body into
 * either a compact description of the decoded fields or the exact error text and comparing that
 * single string per case. The helpers build a valid body from eight required fields and then
 * append or swap members, so each case changes one thing. Every error carries a one-based line and
 * column, and the expected texts pin these down. Separate tests cover the wrapped envelopes, the
 * JSON written back for an enterprise context, and damaged or random input that must end in either
 * a record or an error.
 */
#include "account/gateway_records.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tovimera {
namespace {

// The eight required fields; cases add or replace members around them.
constexpr std::string_view kRequired =
    R"("user_id":"u1","account_kind":"personal","plan":"pro","quota_remaining":10,)"
    R"("session_token":"tok","session_expires_at":99,"api_credential_level":1,"effective_at":7)";

// Appends extra just inside the closing brace, so extra must begin with a comma to stay valid;
// body("") is 164 characters long, and the column numbers in the cases rely on that.
std::string body(std::string_view extra) {
  return "{" + std::string(kRequired) + std::string(extra) + "}";
}

// The required fields with one of them replaced.
std::string body_with(std::string_view from, std::string_view to) {
  std::string text = body("");
  // Replaces only the first occurrence of from, so callers pass a complete member such as
  // "quota_remaining":10 that appears once in the required text.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Joins the context as id/code/name/department/role, writing the department as id:name, or as a
// dash when it is absent; for example, 7/c/n/-/admin.
std::string describe_context(const EnterpriseContext& context) {
  return std::to_string(context.enterprise.id) + "/" + context.enterprise.code + "/" +
         context.enterprise.name + "/" +
         (context.department ? std::to_string(context.department->id) + ":" + context.department->name
                             : "-") +
         "/" + context.role;
}

// The fields the cases vary, in a compact form; optional ones only when set.
std::string describe(const GatewayResponse& r) {
  // Starts with the five non-optional fields in a fixed order, which for an unmodified body is
  // exactly kBase.
  std::string out = std::string(account_kind_wire_name(r.account_kind)) + " plan=" + r.plan +
                    " quota=" + std::to_string(r.quota_remaining) +
                    " level=" + std::to_string(r.api_credential_level) +
                    " expires=" + std::to_string(r.session_expires_at);
  if (r.phone) out += " phone=" + *r.phone;
  if (r.status) out += " status=" + std::string(recharge_status_wire_name(*r.status));
  if (r.credited_quota) out += " credited=" + std::to_string(*r.credited_quota);
  // Dumping through Json renders a whole-number double with a decimal point, so an amount of 100
  // reads back as 100.0.
  if (r.paid_amount) out += " paid=" + Json(*r.paid_amount).dump();
  if (r.payment_params) {
    out += " params={";
    // Entries print in the map's iteration order; for input b, a, b the cases expect a before b,
    // with the later b value kept.
    for (const auto& [name, value] : *r.payment_params) out += name + ":" + value + ",";
    out += "}";
  }
  if (r.enterprise_context) out += " ctx=" + describe_context(*r.enterprise_context);
  // Always appended, even when empty, because the identity list defaults to an empty list instead
  // of being optional.
  out += " ids=" + json_record_list(r.available_identities).dump();
  return out;
}

std::string outcome(std::string_view text) {
  // Collapses success and failure into one string, so a case can expect either a description or an
  // exact error text in the same field.
  Result<GatewayResponse> response = GatewayResponse::from_json(text);
  return response ? describe(*response) : response.error();
}

// What describe prints for the five fixed fields of body(""); cases append their optional fields
// and the identity list to it.
constexpr std::string_view kBase = "personal plan=pro quota=10 level=1 expires=99";

struct Case {
  std::string text;
  std::string want;
};

TEST(GatewayResponse, ReadingRules) {
  const std::string base(kBase);
  // Columns are one-based and mark where reading stopped: a missing field at the object's closing
  // brace (column 147 without effective_at, which is one brace plus 145 characters of members), a
  // duplicate at the end of the repeated key (column 170 for the second plan), and a bad value at
  // its last character (column 27 for 256).
  const Case cases[] = {
      {body(""), base + " ids=[]"},
      // Required fields: the first missing one in declaration order is named.
      {"{}", "missing field `user_id` at line 1 column 2"},
      {R"({"user_id":"u","plan":"p"})", "missing field `account_kind` at line 1 column 26"},
      {R"({"User_id":"u","account_kind":"personal","plan":"pro","quota_remaining":10,)"
       R"("session_token":"t","session_expires_at":9,"api_credential_level":1,"effective_at":7})",
       "missing field `user_id` at line 1 column 160"},
      {R"({"user_id":"u1","account_kind":"personal","plan":"pro","quota_remaining":10,)"
       R"("session_token":"tok","session_expires_at":99,"api_credential_level":1})",
       "missing field `effective_at` at line 1 column 147"},
      {body(R"(,"plan":"")"), "duplicate field `plan` at line 1 column 170"},
      // Optional fields: absent and null alike; a repeat fails even after null.
      {body(R"(,"phone":null)"), base + " ids=[]"},
      {body(R"(,"phone":"13900001111")"), base + " phone=13900001111 ids=[]"},
      {body(R"(,"phone":null,"phone":"1")"), "duplicate field `phone` at line 1 column 184"},
      // Unknown keys of any shape are skipped.
      {body(R"(,"extra":{"a":[1,2,{"b":null}]},"success":true,"data":null)"), base + " ids=[]"},
      // Integer widths.
      {body_with(R"("api_credential_level":1)", R"("api_credential_level":255)"),
       "personal plan=pro quota=10 level=255 expires=99 ids=[]"},
      {body_with(R"("quota_remaining":10)", R"("quota_remaining":-5)"),
       "personal plan=pro quota=-5 level=1 expires=99 ids=[]"},
      {R"({"api_credential_level":256})", "invalid value: integer `256`, expected u8 at line 1 column 27"},
      {R"({"api_credential_level":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 26"},
      {R"({"api_credential_level":2.0})", "invalid type: floating point `2.0`, expected u8 at line 1 column 27"},
      {R"({"quota_remaining":5.0})", "invalid type: floating point `5.0`, expected i64 at line 1 column 22"},
      {R"({"quota_remaining":5e3})", "invalid type: floating point `5000.0`, expected i64 at line 1 column 22"},
      {R"({"session_expires_at":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 24"},
      {R"({"session_expires_at":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 25"},
      {R"({"user_id":null})", "invalid type: null, expected a string at line 1 column 15"},
      {body(R"(,"paid_amount":100)"), base + " paid=100.0 ids=[]"},
      {R"({"paid_amount":"100"})", "invalid type: string \"100\", expected f64 at line 1 column 20"},
      // Enumerations: a wire name, or an object with the name and null.
      {body(R"(,"status":"pending")"), base + " status=pending ids=[]"},
      {body(R"(,"status":{ "pending" : null })"), base + " status=pending ids=[]"},
      {body(R"(,"status":null)"), base + " ids=[]"},
      {R"({"status":"PENDING"})",
       "unknown variant `PENDING`, expected one of `success`, `pending`, `failed` at line 1 column 19"},
      {R"({"status":{"pending":1}})", "invalid type: integer `1`, expected unit at line 1 column 22"},
      {R"({"status":{"pending":null,"failed":null}})", "expected value at line 1 column 25"},
      {R"({"status":5})", "expected value at line 1 column 11"},
      {R"({"user_id":"u","account_kind":"enterprise_member"})",
       "missing field `plan` at line 1 column 50"},
      {R"({"account_kind":"admin"})",
       "unknown variant `admin`, expected one of `personal`, `enterprise_admin`, `enterprise_member` "
       "at line 1 column 23"},
      {R"({"account_kind":null})", "expected value at line 1 column 17"},
      // The free-form payment parameters.
      {body(R"(,"payment_params":{"b":"2","a":"1","b":"3"})"), base + " params={a:1,b:3,} ids=[]"},
      {body(R"(,"payment_params":{})"), base + " params={} ids=[]"},
      {R"({"payment_params":{"a":1}})", "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"payment_params":[]})", "invalid type: sequence, expected a map at line 1 column 18"},
      // The identity list: absent is empty, null fails, one bad element fails all.
      {body(R"(,"available_identities":[])"), base + " ids=[]"},
      {R"({"available_identities":null})",
       "invalid type: null, expected a sequence at line 1 column 28"},
      {body(R"(,"available_identities":[{"enterprise_code":"x","type":"individual"},)"
            R"({"role":"owner","enterprise_display_name":"Acme","enterprise_code":"ac",)"
            R"("enterprise_id":-1,"type":"enterprise_admin"}])"),
       base +
           R"( ids=[{"type":"individual"},{"type":"enterprise_admin","enterprise_id":-1,)"
           R"("enterprise_code":"ac","enterprise_display_name":"Acme","role":"owner",)"
           R"("brand_logo_url":null,"brand_login_title":null,"brand_color":null}])"},
      {body(R"(,"available_identities":[["enterprise_admin",42,"c","n","r",null,"t",null]])"),
       base + R"( ids=[{"type":"enterprise_admin","enterprise_id":42,"enterprise_code":"c",)"
              R"("enterprise_display_name":"n","role":"r","brand_logo_url":null,)"
              R"("brand_login_title":"t","brand_color":null}])"},
      {R"({"available_identities":[{"type":"individual"},{"type":"enterprise_member"}]})",
       "unknown variant `enterprise_member`, expected `individual` or `enterprise_admin` "
       "at line 1 column 74"},
      {R"({"available_identities":[{"type":"Individual"}]})",
       "unknown variant `Individual`, expected `individual` or `enterprise_admin` at line 1 column 45"},
      {R"({"available_identities":[{"role":"r"}]})", "missing field `type` at line 1 column 37"},
      {R"({"available_identities":[{"type":"enterprise_admin","enterprise_id":1,)"
       R"("enterprise_code":"c","enterprise_display_name":"n"}]})",
       "missing field `role` at line 1 column 123"},
      {R"({"available_identities":[{"type":"enterprise_admin","enterprise_id":"42"}, 1]})",
       "invalid type: string \"42\", expected i64 at line 1 column 75"},
      {R"({"available_identities":[{"type":"enterprise_admin","enterprise_id":42.0}]})",
       "invalid type: floating point `42.0`, expected i64 at line 1 column 74"},
      // The enterprise context.
      {body(R"(,"enterprise_context":{"logo":"x","enterprise":{"id":7,"code":"c","name":"n"},)"
            R"("department":null,"role":"admin"})"),
       base + " ctx=7/c/n/-/admin ids=[]"},
      {body(R"(,"enterprise_context":[[7,"c","n"],[3,"d"],"member"])"),
       base + " ctx=7/c/n/3:d/member ids=[]"},
      {R"({"enterprise_context":{"enterprise":{"id":7,"code":"c","name":"n"},"department":{"name":"d"}}})",
       "missing field `id` at line 1 column 92"},
      {R"({"enterprise_context":{"enterprise":{"id":7,"code":"c","code":"d"}}})",
       "duplicate field `code` at line 1 column 61"},
      {R"({"enterprise_context":{"enterprise":[7,"c"]}})",
       "invalid length 2, expected struct EnterpriseSummary with 3 elements at line 1 column 43"},
      {R"({"enterprise_context":"acme"})",
       "invalid type: string \"acme\", expected struct EnterpriseContext at line 1 column 28"},
      // The body is one value.
      {body("") + " \r\n\t", base + " ids=[]"},
      {body("") + " x", "trailing characters at line 1 column 166"},
      {"\xEF\xBB\xBF" + body(""), "expected value at line 1 column 1"},
  };
  // Streaming the input after a failed comparison shows which body produced the mismatch.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.text), c.want) << c.text;
}

TEST(GatewayResponse, EnvelopesAreReadByTheirOwnRules) {
  // With the body nested under data, the outer object lacks user_id, so plain GatewayResponse
  // fails at the outer closing brace, column 203 (38 characters of prefix, 164 of body, plus one),
  // while the envelope type reads the same text.
  const std::string wrapped = R"({"success":true,"message":"ok","data":)" + body("") + "}";
  EXPECT_EQ(GatewayResponse::from_json(wrapped).error(), "missing field `user_id` at line 1 column 203");
  Result<WrappedGatewayResponse> envelope = WrappedGatewayResponse::from_json(wrapped);
  ASSERT_TRUE(envelope) << envelope.error();
  EXPECT_TRUE(envelope->success);
  EXPECT_EQ(envelope->message, "ok");
  ASSERT_TRUE(envelope->data);
  EXPECT_EQ(envelope->data->user_id, "u1");

  struct EnvelopeCase {
    std::string_view text, want;
  };
  // success is a required, strict boolean, so a quoted true and the integer 1 are both rejected;
  // data may be null, but when present it is read under GatewayResponse's full rules, so its first
  // missing field surfaces.
  const EnvelopeCase cases[] = {
      {R"({"success":false,"data":null})", "ok false data=none"},
      {R"({"message":"x"})", "missing field `success` at line 1 column 15"},
      {R"({"success":"true"})", "invalid type: string \"true\", expected a boolean at line 1 column 17"},
      {R"({"success":1})", "invalid type: integer `1`, expected a boolean at line 1 column 12"},
      {R"({"success":true,"data":{"user_id":"u"}})", "missing field `account_kind` at line 1 column 38"},
  };
  for (const EnvelopeCase& c : cases) {
    Result<WrappedGatewayResponse> read = WrappedGatewayResponse::from_json(c.text);
    // Reduces a read envelope to its success flag and whether data is present, or else to the
    // error text.
    const std::string got =
        read ? std::string("ok ") + (read->success ? "true" : "false") + (read->data ? " data" : " data=none")
             : read.error();
    EXPECT_EQ(got, c.want) << c.text;
  }

  // GenericWrappedResponse accepts data of any shape and still yields success and message, with
  // the keys in any order.
  Result<GenericWrappedResponse> generic =
      GenericWrappedResponse::from_json(R"({"data":{"broken":true},"success":false,"message":"号码无效"})");
  ASSERT_TRUE(generic) << generic.error();
  EXPECT_FALSE(generic->success);
  EXPECT_EQ(generic->message, "号码无效");

  Result<SsoIssueWrappedResponse> sso = SsoIssueWrappedResponse::from_json(
      R"({"success":true,"error_code":null,"data":{"sso_url":"http://127.0.0.1/p?t=abc","sso_token":"abc","expires_at_unix_ms":1700000000000}})");
  ASSERT_TRUE(sso) << sso.error();
  ASSERT_TRUE(sso->data);
  EXPECT_EQ(sso->data->sso_token, "abc");
  // expires_at_unix_ms is read as an unsigned millisecond count wider than 32 bits, hence the
  // unsigned literal.
  EXPECT_EQ(sso->data->expires_at_unix_ms, 1700000000000u);
  // Inside data, sso_token is required even when success is false; the error points at data's
  // closing brace, column 39.
  EXPECT_EQ(SsoIssueWrappedResponse::from_json(R"({"success":false,"data":{"sso_url":"u"}})").error(),
            "missing field `sso_token` at line 1 column 39");

  Result<RedeemInvitationResponse> redeem = RedeemInvitationResponse::from_json(
      R"({"success":true,"data":{"enterprise_context":{"enterprise":{"id":1,"code":"c","name":"n"},"role":"member"}}})");
  ASSERT_TRUE(redeem) << redeem.error();
  ASSERT_TRUE(redeem->data);
  EXPECT_EQ(redeem->data->enterprise_context.role, "member");
  // enterprise_context is required inside the redeem data, and the next case shows that null is
  // not accepted in its place.
  EXPECT_EQ(RedeemInvitationResponse::from_json(R"({"success":true,"data":{}})").error(),
            "missing field `enterprise_context` at line 1 column 25");
  EXPECT_EQ(RedeemInvitationResponse::from_json(R"({"success":true,"data":{"enterprise_context":null}})").error(),
            "invalid type: null, expected struct EnterpriseContext at line 1 column 49");
}

TEST(GatewayResponse, IdentityAndContextJsonForms) {
  EnterpriseContext context;
  context.enterprise = EnterpriseSummary{-1, "c", "名"};
  context.role = "admin";
  // An unset department is still written, as null, and the members keep the order enterprise,
  // department, role; the non-ASCII name is emitted as is, not as an escape.
  EXPECT_EQ(json_wire_text(context.to_json()),
            R"({"enterprise":{"id":-1,"code":"c","name":"名"},"department":null,"role":"admin"})");
  context.department = DepartmentSummary{3, "d"};
  EXPECT_EQ(json_wire_text(context.to_json()),
            R"({"enterprise":{"id":-1,"code":"c","name":"名"},"department":{"id":3,"name":"d"},"role":"admin"})");
}

// Truncated and random bodies must each end in a record or an error text.
TEST(GatewayResponse, DamagedBodiesNeverCrash) {
  // A valid body that uses every optional form: a status object, an escaped payment parameter, a
  // context, and identities in both object and array form.
  const std::string valid = body(
      R"(,"status":{"pending":null},"payment_params":{"a":"\u4e2d"},"enterprise_context":)"
      R"({"enterprise":{"id":1,"code":"c","name":"n"},"role":"r"},"available_identities":)"
      R"([{"type":"individual"},["enterprise_admin",1,"c","n","r",null,null,null]])");
  // The full text must read, so any failure below comes from the damage alone.
  ASSERT_TRUE(GatewayResponse::from_json(valid));
  // Every proper prefix, from the empty string up to one character short, is incomplete and must
  // fail with a positioned error.
  for (size_t length = 0; length < valid.size(); ++length) {
    Result<GatewayResponse> read = GatewayResponse::from_json(valid.substr(0, length));
    EXPECT_FALSE(read) << length;
    if (!read) {
      EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << read.error();
    }
  }
  // A fixed seed keeps the mutations the same on every run, so a failure reproduces.
  std::mt19937 random(20261214);
  // Mostly JSON punctuation, digits and literal letters, plus a few non-ASCII bytes.
  const std::string alphabet = "{}[]\",:0123456789.eE-+tfnrul \\\xE4\xB8\xAD\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    // Each round makes one to four random single-character overwrites.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) text[random() % text.size()] = alphabet[random() % alphabet.size()];
    // Every third round discards the body and reads a random string of 0 to 63 characters instead.
    if (round % 3 == 0) {
      text.resize(random() % 64);
      for (char& c : text) c = alphabet[random() % alphabet.size()];
    }
    Result<GatewayResponse> read = GatewayResponse::from_json(text);
    // A successful read is allowed; only a failure with an empty error text would count against
    // the reader.
    if (!read) {
      EXPECT_FALSE(read.error().empty());
    }
  }
}

}  // namespace
}  // namespace tovimera
