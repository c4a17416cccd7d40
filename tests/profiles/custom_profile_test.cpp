// The custom OpenClaw profile and the custom market profiles share their
// request checks; both callers must refuse the same input with the same text.
#include <gtest/gtest.h>

#include "profiles/market_profile.h"
#include "profiles/openclaw_profile.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::write_file;

// Golden copies of the files a custom OpenClaw write must produce; they are compared byte for byte
// in WritesTheGoldenDocumentsWithoutTheKeyInTheAnswer.
const fs::path kFixtures = fs::path(TOVIMERA_TEST_FIXTURES) / "profiles" / "openclaw";

// Every OpenClaw write in this file targets this folder under the sandbox home, so the checks that
// it does not exist depend on no refused write creating it.
fs::path openclaw_dir() { return sandbox().home() / ".openclaw"; }

// Lets cases pass plain strings; an empty api_mode is written as "openai-completions", as
// ApiModeTable shows.
Result<OpenClawCustomProfileApplyResult> write_openclaw(const std::string& provider_id,
                                                        const std::string& model,
                                                        const std::string& base_url,
                                                        const std::string& api_key,
                                                        const std::string& api_mode = "") {
  return write_custom_openclaw_profile({provider_id, model, base_url, api_key, api_mode},
                                       openclaw_dir());
}

// Market-path twin of write_openclaw; app_id selects which app's profile is written, and protocol
// is left empty unless given.
Result<MarketCustomProfileApplyResult> write_market(const std::string& app_id,
                                                    const std::string& provider_id,
                                                    const std::string& model,
                                                    const std::string& base_url,
                                                    const std::string& api_key,
                                                    const std::string& protocol = "") {
  return write_custom_market_profile({app_id, provider_id, model, base_url, api_key, protocol});
}

TEST(CustomProviderChecks, EveryErrorTextForBothCallers) {
  struct Case {
    const char* provider_id;
    const char* model;
    const char* base_url;
    const char* api_key;
    const char* error;
  };
  const Case cases[] = {
      {"my.provider", "m", "https://a", "k", "provider_id only supports letters, numbers and '-'"},
      {"a/b", "m", "https://a", "k", "provider_id only supports letters, numbers and '-'"},
      {"a\tb", "m", "https://a", "k", "provider_id only supports letters, numbers and '-'"},
      {"prövider", "m", "https://a", "k", "provider_id only supports letters, numbers and '-'"},
      {"  TOVIMERA ", "m", "https://a", "k",
       "provider_id tovimera is reserved for Vimera managed config"},
      {"Tovimera", "", "", "", "provider_id tovimera is reserved for Vimera managed config"},
      {"p", " \u3000", "", "", "model is required"},
      {"p", "m", "///", "k", "base_url is required"},
      {"p", "m", "  ", "", "base_url is required"},
      {"p", "m", "http://", "", "base_url must start with http:// or https://"},
      {"p", "m", "HTTPS://a", "k", "base_url must start with http:// or https://"},
      {"p", "m", "ftp://a", "k", "base_url must start with http:// or https://"},
      {"p", "m", "https://a", " \t", "api_key is required"},
  };
  // Each case runs through both writers, so any difference in their checks or texts fails here.
  for (const Case& c : cases) {
    Result<OpenClawCustomProfileApplyResult> openclaw =
        write_openclaw(c.provider_id, c.model, c.base_url, c.api_key);
    // ASSERT stops before error() is read on a success; the id and url are streamed so a failure
    // names its case.
    ASSERT_FALSE(openclaw.ok()) << c.provider_id << "|" << c.base_url;
    EXPECT_EQ(openclaw.error(), c.error) << c.provider_id << "|" << c.base_url;
    Result<MarketCustomProfileApplyResult> market =
        write_market("claude_code", c.provider_id, c.model, c.base_url, c.api_key);
    ASSERT_FALSE(market.ok()) << c.provider_id << "|" << c.base_url;
    EXPECT_EQ(market.error(), c.error) << c.provider_id << "|" << c.base_url;
  }
  // No refused request may create the OpenClaw folder or the ".claude" folder of the claude_code
  // app.
  EXPECT_FALSE(fs::exists(openclaw_dir()));
  EXPECT_FALSE(fs::exists(sandbox().home() / ".claude"));
}

// Both writers normalise in the same way. The id is trimmed and lowercased, and '_' and spaces
// become '-'. A blank id becomes "custom-provider". Trailing spaces and slashes leave the url,
// while the model is only trimmed, keeping its case and '/'. Only the exact normalised id
// "tovimera" is reserved: "tovimera_" becomes "tovimera-" and is accepted, and "___" becomes
// "---".
TEST(CustomProviderChecks, NormalisedValuesForBothCallers) {
  struct Case {
    const char* provider_id;
    const char* base_url;
    const char* want_id;
    const char* want_url;
  };
  const Case cases[] = {
      {"  My_Provider ", " https://api.test/v1/// ", "my-provider", "https://api.test/v1"},
      {"", "http://a", "custom-provider", "http://a"},
      {" \u3000 ", "http://a/", "custom-provider", "http://a"},
      {"___", "http://a", "---", "http://a"},
      {"tovimera_", "http://a", "tovimera-", "http://a"},
      {"My Big llm", "http://a", "my-big-llm", "http://a"},
  };
  for (const Case& c : cases) {
    Result<OpenClawCustomProfileApplyResult> openclaw =
        write_openclaw(c.provider_id, " gpt/X ", c.base_url, " sk ");
    ASSERT_TRUE(openclaw.ok()) << openclaw.error();
    EXPECT_EQ(openclaw->provider_id, c.want_id);
    EXPECT_EQ(openclaw->base_url, c.want_url);
    EXPECT_EQ(openclaw->model, "gpt/X");
    // A second app id, "hermes_agent", goes through the same normalisation as "claude_code" did
    // above.
    Result<MarketCustomProfileApplyResult> market =
        write_market("hermes_agent", c.provider_id, " gpt/X ", c.base_url, " sk ");
    ASSERT_TRUE(market.ok()) << market.error();
    EXPECT_EQ(market->provider_id, c.want_id);
    EXPECT_EQ(market->base_url, c.want_url);
    EXPECT_EQ(market->model, "gpt/X");
  }
}

// Blank means "openai-completions", and the short names "openai" and "anthropic" map to the full
// mode names. Matching happens after trimming and is case-sensitive, so " Anthropic " is refused
// and quoted in its trimmed form.
TEST(OpenClawCustomProfile, ApiModeTable) {
  struct Case {
    const char* mode;
    const char* api;  // nullptr: refused
    // Only read when api is nullptr.
    const char* refused_as = "";
  };
  const Case cases[] = {
      {"", "openai-completions"},
      {"  ", "openai-completions"},
      {"openai", "openai-completions"},
      {" openai-completions ", "openai-completions"},
      {"anthropic", "anthropic-messages"},
      {"anthropic-messages", "anthropic-messages"},
      {" Anthropic ", nullptr, "Anthropic"},
      {"openai-compatible", nullptr, "openai-compatible"},
  };
  for (const Case& c : cases) {
    // Every case rewrites openclaw.json under provider "p", so the file read after each success
    // holds that case's mode.
    Result<OpenClawCustomProfileApplyResult> result = write_openclaw("p", "m", "http://a", "k", c.mode);
    if (c.api == nullptr) {
      ASSERT_FALSE(result.ok()) << c.mode;
      EXPECT_EQ(result.error(),
                "unsupported OpenClaw api mode: " + std::string(c.refused_as));
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    const Json written = Json::parse(read_file(openclaw_dir() / "openclaw.json"));
    EXPECT_EQ(written["models"]["providers"]["p"]["api"], c.api) << c.mode;
  }
}

// A user's existing openclaw.json is backed up and replaced by the golden document. The custom
// write is not counted as managed, and the answer carries only normalised values, never the key.
TEST(OpenClawCustomProfile, WritesTheGoldenDocumentsWithoutTheKeyInTheAnswer) {
  write_file(openclaw_dir() / "openclaw.json", "{\"mine\": true}");
  Result<OpenClawCustomProfileApplyResult> result =
      write_openclaw(" My_LLM ", " Claude/X ", "https://api.test/v1/", " sk-user ", "anthropic");
  ASSERT_TRUE(result.ok()) << result.error();
  const fs::path models = openclaw_dir() / "agents" / "main" / "agent" / "models.json";
  EXPECT_EQ(read_file(openclaw_dir() / "openclaw.json"), read_file(kFixtures / "custom_openclaw.json"));
  EXPECT_EQ(read_file(models), read_file(kFixtures / "custom_models.json"));
  // The backup holds the user's bytes unchanged.
  EXPECT_EQ(read_file(openclaw_dir() / "openclaw.json.before-tovimera"), "{\"mine\": true}");
  EXPECT_FALSE(openclaw_profile_is_managed());

  // No api_key field appears, only api_key_visible false; the id and url are normalised ("My_LLM"
  // becomes "my-llm", and the trailing '/' is dropped) and the model is only trimmed.
  EXPECT_EQ(json_wire_text(result->to_json()),
            "{\"provider_id\":\"my-llm\",\"model\":\"Claude/X\",\"base_url\":\"https://api.test/v1\","
            "\"openclaw_home\":\"" + openclaw_dir().string() + "\",\"config_path\":\"" +
                (openclaw_dir() / "openclaw.json").string() + "\",\"models_path\":\"" +
                models.string() + "\",\"api_key_visible\":false}");
}

// openclaw.json is written before models.json. When models.json then fails, openclaw.json must
// return to the managed bytes and the profile must stay managed.
TEST(OpenClawCustomProfile, FailedModelsWriteRestoresTheManagedConfig) {
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok", openclaw_dir()).ok());
  const std::string managed = read_file(openclaw_dir() / "openclaw.json");
  fs::remove_all(openclaw_dir() / "agents");
  write_file(openclaw_dir() / "agents", "in the way");
  ASSERT_FALSE(write_openclaw("p", "m", "http://a", "k").ok());
  EXPECT_EQ(read_file(openclaw_dir() / "openclaw.json"), managed);
  EXPECT_TRUE(openclaw_profile_is_managed());
}

}  // namespace
}  // namespace tovimera
