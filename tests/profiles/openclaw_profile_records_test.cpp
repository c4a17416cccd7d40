// The OpenClaw profile results as the page receives them.
#include "profiles/openclaw_profile_records.h"

#include <gtest/gtest.h>

#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

// Compares each record's wire text with a fixed string, pinning key names, order and escaping; the
// managed form comes from the shared sample records.
TEST(OpenClawProfileApplyResult, ExactJsonForms) {
  // The custom record is built positionally; its seven values appear under the seven keys of the
  // expected text in the same order, ending with api_key_visible false.
  const WireCase cases[] = {
      {"managed openclaw profile", wire(testing::openclaw_profile()),
       std::string(testing::kOpenClawProfile)},
      {"custom openclaw profile",
       wire(OpenClawCustomProfileApplyResult{"my-api", "gpt", "https://api.example/v1", "/h/.openclaw",
                                             "/h/.openclaw/openclaw.json", "/h/.openclaw/models.json",
                                             false}),
       R"({"provider_id":"my-api","model":"gpt","base_url":"https://api.example/v1",)"
       R"("openclaw_home":"/h/.openclaw","config_path":"/h/.openclaw/openclaw.json",)"
       R"("models_path":"/h/.openclaw/models.json","api_key_visible":false})"},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
