// The enterprise portal records as the page receives them: the SSO token only
// as its prefix, the address only redacted, millisecond stamps exact.
#include "account/enterprise_portal_records.h"

#include <gtest/gtest.h>

#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

// Compares each record's wire text with its exact expected JSON.
TEST(EnterprisePortalRecords, ExactJsonForms) {
  // The login title is set here but must not appear in the identity view.
  AvailableIdentityRaw::EnterpriseAdmin admin{-1, "ACME.01", "艾克米", "owner", "http://l/logo.png",
                                              "title never shown", "#fff"};
  // Empty brand fields in the identity are written as null in the view.
  AvailableIdentityRaw::EnterpriseAdmin plain_admin{7, "c", "n", "r", {}, {}, {}};

  // 9007199254740993 is 2^53 + 1, which cannot be stored exactly in a double, so the stamp must be
  // written as an exact integer.
  const WireCase cases[] = {
      {"new portal window",
       wire(OpenPortalResult{-1, "ACME.01", "enterprise-acme-01", "abcdefgh",
                             "http://127.0.0.1/sso?token=***", 1700000000000}),
       R"({"enterprise_id":-1,"enterprise_code":"ACME.01","window_label":"enterprise-acme-01",)"
       R"("sso_token_prefix":"abcdefgh","sso_url_redacted":"http://127.0.0.1/sso?token=***",)"
       R"("expires_at_unix_ms":1700000000000})"},
      {"reopened portal window", wire(OpenPortalResult{7, "c", "enterprise-c", "", "", 0}),
       R"({"enterprise_id":7,"enterprise_code":"c","window_label":"enterprise-c",)"
       R"("sso_token_prefix":"","sso_url_redacted":"","expires_at_unix_ms":0})"},
      {"identity view", wire(EnterpriseIdentityView::from_identity(admin, true)),
       R"({"enterprise_id":-1,"enterprise_code":"ACME.01","enterprise_display_name":"艾克米",)"
       R"("role":"owner","brand_logo_url":"http://l/logo.png","brand_color":"#fff","window_open":true})"},
      {"identity view without brand", wire(EnterpriseIdentityView::from_identity(plain_admin, false)),
       R"({"enterprise_id":7,"enterprise_code":"c","enterprise_display_name":"n","role":"r",)"
       R"("brand_logo_url":null,"brand_color":null,"window_open":false})"},
      {"portal window", wire(EnterprisePortalWindow{-3, "c", "enterprise-c", 9007199254740993ull}),
       R"({"enterprise_id":-3,"enterprise_code":"c","window_label":"enterprise-c",)"
       R"("opened_at_unix_ms":9007199254740993})"},
  };
  // The case name identifies which record form failed.
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
