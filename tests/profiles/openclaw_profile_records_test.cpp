#include "profiles/openclaw_profile_records.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(OpenClawProfileRecords, JsonKeysInDeclarationOrder) {
  const OpenClawProfileApplyResult managed{"tovimera", "pro", "tovimera", "http://b/v1",
                                           "/h/.openclaw", "/h/.openclaw/openclaw.json",
                                           "/h/m.json", true, false};
  EXPECT_EQ(json_wire_text(managed.to_json()),
            "{\"provider_id\":\"tovimera\",\"plan\":\"pro\",\"model\":\"tovimera\","
            "\"base_url\":\"http://b/v1\",\"openclaw_home\":\"/h/.openclaw\","
            "\"config_path\":\"/h/.openclaw/openclaw.json\",\"models_path\":\"/h/m.json\","
            "\"session_token_present\":true,\"api_key_visible\":false}");
  const OpenClawCustomProfileApplyResult custom{"mine", "gpt", "https://x", "/h", "/h/c", "/h/m",
                                                false};
  EXPECT_EQ(json_wire_text(custom.to_json()),
            "{\"provider_id\":\"mine\",\"model\":\"gpt\",\"base_url\":\"https://x\","
            "\"openclaw_home\":\"/h\",\"config_path\":\"/h/c\",\"models_path\":\"/h/m\","
            "\"api_key_visible\":false}");
}

}  // namespace
}  // namespace tovimera
