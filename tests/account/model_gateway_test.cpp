/*
 * Reads both gateway base URLs under a table of environment settings; each case sets or unsets
 * both variables first, so nothing carries over from the previous case, and an unset or blank
 * variable falls back to kBuiltInRoot, plus /v1 for the gateway.
 */
#include "account/model_gateway.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

using testing::set_env;
using testing::unset_env;

const std::string kBuiltInRoot = std::string("http://") + build_settings::kAccountHost + ":9999";

TEST(GatewayUrls, EnvironmentTable) {
  struct Case {
    const char* gateway;    // nullptr: unset
    const char* anthropic;  // nullptr: unset
    std::string want_gateway, want_anthropic;
  };
  const Case cases[] = {
      {nullptr, nullptr, kBuiltInRoot + "/v1", kBuiltInRoot},
      {" \t ", "\u3000", kBuiltInRoot + "/v1", kBuiltInRoot},
      {"  http://gw.test:81/v2//  ", nullptr, "http://gw.test:81/v2", kBuiltInRoot},
      {"///", "http://a.test/\\", "", "http://a.test/\\"},
      {nullptr, " http://a.test/x / ", kBuiltInRoot + "/v1", "http://a.test/x "},
  };
  for (const Case& c : cases) {
    if (c.gateway) set_env("TOVIMERA_GATEWAY_BASE_URL", c.gateway);
    else unset_env("TOVIMERA_GATEWAY_BASE_URL");
    if (c.anthropic) set_env("TOVIMERA_ANTHROPIC_BASE_URL", c.anthropic);
    else unset_env("TOVIMERA_ANTHROPIC_BASE_URL");
    EXPECT_EQ(gateway_base_url(), c.want_gateway) << (c.gateway ? c.gateway : "(unset)");
    EXPECT_EQ(anthropic_gateway_base_url(), c.want_anthropic)
        << (c.anthropic ? c.anthropic : "(unset)");
  }
}

}  // namespace
}  // namespace tovimera
