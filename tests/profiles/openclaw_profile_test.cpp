/*
 * Tests writing the OpenClaw managed and custom profiles into a home folder holding openclaw.json
 * and agents/main/agent/models.json, and detecting whether that home is managed. A managed write
 * checks plan then token before touching disk, takes the gateway base URL from the environment and
 * writes both files owner-only. It keeps a one-time before-tovimera copy of any user file and,
 * when the second file fails, puts the first back as it was. The detection tests feed hand-written
 * texts, including ones a lenient JSON parser would accept, to pin which shapes count as written
 * by the system.
 */
#include "profiles/openclaw_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "account/model_gateway.h"
#include "profiles/openclaw_documents.h"
#include "profiles/openclaw_files.h"
#include "profiles/profile_rules.h"
#include "support/file_mode.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::file_mode;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

// Golden files a managed write must reproduce byte for byte, located through the
// TOVIMERA_TEST_FIXTURES build setting.
const fs::path kFixtures = fs::path(TOVIMERA_TEST_FIXTURES) / "profiles" / "openclaw";

// Where openclaw_home resolves while TOVIMERA_OPENCLAW_HOME is unset.
fs::path default_home() { return sandbox().home() / ".openclaw"; }

TEST(OpenClawManagedProfile, WritesTheGoldenDocumentsOwnerOnly) {
  set_env("TOVIMERA_GATEWAY_BASE_URL", "  http://127.0.0.1:9999/v1//  ");
  const fs::path home = openclaw_home();
  ASSERT_EQ(home, default_home());
  // The token carries a leading space and a trailing tab, and the write still succeeds.
  Result<OpenClawProfileApplyResult> result = write_managed_openclaw_profile("max", " tok-123\t", home);
  ASSERT_TRUE(result.ok()) << result.error();

  const fs::path config = home / "openclaw.json";
  const fs::path models = home / "agents" / "main" / "agent" / "models.json";
  EXPECT_EQ(read_file(config), read_file(kFixtures / "managed_openclaw.json"));
  EXPECT_EQ(read_file(models), read_file(kFixtures / "managed_models.json"));
  // Both files must be readable and writable by the owner alone.
  EXPECT_EQ(file_mode(config), 0600u);
  EXPECT_EQ(file_mode(models), 0600u);
  EXPECT_EQ(result->to_json().dump(),
            Json({{"provider_id", "tovimera"},
                  {"plan", "max"},
                  {"model", "tovimera"},
                  {"base_url", "http://127.0.0.1:9999/v1"},
                  {"openclaw_home", home.string()},
                  {"config_path", config.string()},
                  {"models_path", models.string()},
                  {"session_token_present", true},
                  {"api_key_visible", false}})
                .dump());
  EXPECT_TRUE(openclaw_profile_is_managed());
  // With no earlier file there is nothing to keep, so no before-tovimera copy appears.
  EXPECT_FALSE(fs::exists(home / "openclaw.json.before-tovimera"));
}

TEST(OpenClawManagedProfile, PlanThenTokenRefusedBeforeAnyWrite) {
  struct Case {
    const char* plan;
    const char* token;
    const char* error;
  };
  // The plan is checked first and exactly: "Max" and " pro" fail, and "team" with a blank token
  // reports the plan; blank tokens include the ideographic space and a newline.
  const Case cases[] = {
      {"Max", "tok", "unsupported profile"},
      {" pro", "tok", "unsupported profile"},
      {"team", "   ", "unsupported profile"},
      {"pro", " \u3000\n", "missing TOVIMERA session token"},
      {"free", "", "missing TOVIMERA session token"},
  };
  for (const Case& c : cases) {
    Result<OpenClawProfileApplyResult> result =
        write_managed_openclaw_profile(c.plan, c.token, default_home());
    ASSERT_FALSE(result.ok()) << c.plan;
    EXPECT_EQ(result.error(), c.error) << c.plan;
  }
  // None of the refused calls created the home folder.
  EXPECT_FALSE(fs::exists(default_home()));
}

TEST(OpenClawManagedProfile, GatewayBaseFallsBackToBuiltInWhenNothingIsLeft) {
  const std::string built_in = built_in_gateway_base_url();
  struct Case {
    const char* value;  // nullptr: unset
    std::string want;
  };
  const Case cases[] = {
      {nullptr, built_in},
      {"   ", built_in},
      {"///", built_in},
      {" http://127.0.0.1:81/api// ", "http://127.0.0.1:81/api"},
  };
  for (const Case& c : cases) {
    if (c.value) set_env("TOVIMERA_GATEWAY_BASE_URL", c.value);
    else testing::unset_env("TOVIMERA_GATEWAY_BASE_URL");
    Result<OpenClawProfileApplyResult> result =
        write_managed_openclaw_profile("plus", "tok", default_home());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->base_url, c.want) << (c.value ? c.value : "(unset)");
    const Json written = Json::parse(read_file(default_home() / "openclaw.json"));
    // The same URL must land in the tovimera provider's baseUrl in openclaw.json.
    EXPECT_EQ(written["models"]["providers"]["tovimera"]["baseUrl"], c.want);
  }
}

TEST(OpenClawManagedProfile, HomeFromTheEnvironmentVerbatim) {
  // The trailing space in the folder name shows the environment value is used as given, and moving
  // HOME away shows HOME is not consulted.
  const fs::path configured = sandbox().root() / "claw home ";
  set_env("TOVIMERA_OPENCLAW_HOME", configured.string());
  set_env("HOME", (sandbox().root() / "elsewhere").string());
  EXPECT_EQ(openclaw_home(), configured);
  Result<OpenClawProfileApplyResult> result =
      write_managed_openclaw_profile("free", "tok", openclaw_home());
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->openclaw_home, configured.string());
  EXPECT_TRUE(fs::exists(configured / "openclaw.json"));
  EXPECT_TRUE(openclaw_profile_is_managed());
}

TEST(OpenClawManagedProfile, UserOriginalsKeptOnceAndNeverOverwritten) {
  const fs::path home = default_home();
  const std::string user_config = "{\"models\":{\"providers\":{\"mine\":{}}},\"theme\":\"dark\"}";
  const std::string user_models = "{\"providers\":{\"mine\":{\"apiKey\":\"sk-user\"}}}";
  write_file(home / "openclaw.json", user_config);
  write_file(home / "agents/main/agent/models.json", user_models);

  // The first managed write keeps each existing user file beside it with a .before-tovimera
  // suffix, the models copy owner-only.
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok-1", home).ok());
  const fs::path config_copy = home / "openclaw.json.before-tovimera";
  const fs::path models_copy = home / "agents/main/agent/models.json.before-tovimera";
  EXPECT_EQ(read_file(config_copy), user_config);
  EXPECT_EQ(read_file(models_copy), user_models);
  EXPECT_EQ(file_mode(models_copy), 0600u);
  // Replaced whole: nothing of the user's file survives in the new one.
  EXPECT_EQ(read_file(home / "openclaw.json").find("theme"), std::string::npos);

  // A later managed write replaces our own file: the copies stay as they are.
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok-2", home).ok());
  // Even a new file of the user's own never replaces the first copy.
  write_file(home / "openclaw.json", "not json at all");
  // Even after the user replaced openclaw.json with non-JSON, the write succeeds and both first
  // copies stay untouched.
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok-3", home).ok());
  EXPECT_EQ(read_file(config_copy), user_config);
  EXPECT_EQ(read_file(models_copy), user_models);
}

TEST(OpenClawManagedProfile, FailedModelsWriteRestoresTheEarlierConfig) {
  const fs::path home = default_home();
  // A file where the `agents` folder should be makes models.json unwritable.
  write_file(home / "agents", "in the way");

  // With no earlier config, the failed models write removes the freshly written openclaw.json
  // again.
  Result<OpenClawProfileApplyResult> first = write_managed_openclaw_profile("pro", "tok", home);
  ASSERT_FALSE(first.ok());
  EXPECT_FALSE(fs::exists(home / "openclaw.json")) << "there was none before: removed again";

  const std::string earlier = "{\"agents\":{\"defaults\":{\"model\":{\"primary\":\"tovimera/x\"}}}}";
  write_file(home / "openclaw.json", earlier);
  ::chmod((home / "openclaw.json").c_str(), 0640);
  // With an earlier config of mode 0640, the failed write restores its bytes and mode, reports the
  // same error as before and leaves the blocking file alone.
  Result<OpenClawProfileApplyResult> second = write_managed_openclaw_profile("pro", "tok", home);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), first.error());
  EXPECT_EQ(read_file(home / "openclaw.json"), earlier);
  EXPECT_EQ(file_mode(home / "openclaw.json"), 0640u);
  EXPECT_EQ(read_file(home / "agents"), "in the way");
}

// One fixed custom request, so both mixed tests below see the same custom write.
Result<OpenClawCustomProfileApplyResult> write_custom(const fs::path& home) {
  return write_custom_openclaw_profile({"mine", "m-1", "https://mine.test", "sk-mine", ""}, home);
}

// A file the system wrote, managed or custom, is never copied: the first
// copy holds the user's own file whenever it first comes along.
TEST(OpenClawProfiles, TheFirstCopyHoldsTheUsersFileNeverOneOfOurs) {
  const fs::path home = default_home();
  const fs::path config_copy = home / "openclaw.json.before-tovimera";
  const fs::path models_copy = home / "agents/main/agent/models.json.before-tovimera";
  // Custom, managed, custom in a row: each replaces files the system wrote itself, so no copy is
  // taken.
  ASSERT_TRUE(write_custom(home).ok());
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok", home).ok());
  ASSERT_TRUE(write_custom(home).ok());
  EXPECT_FALSE(fs::exists(config_copy));
  EXPECT_FALSE(fs::exists(models_copy));

  const std::string user_config = R"({"agents":{"defaults":{"model":{"primary":"mine/x"}}}})";
  const std::string user_models = R"({"providers":{"mine":{"apiKey":"sk-hand"}}})";
  write_file(home / "openclaw.json", user_config);
  write_file(home / "agents/main/agent/models.json", user_models);
  // Only once the user's own files are in place does the next managed write copy them.
  ASSERT_TRUE(write_managed_openclaw_profile("pro", "tok", home).ok());
  EXPECT_EQ(read_file(config_copy), user_config);
  EXPECT_EQ(read_file(models_copy), user_models);
}

// A failed second file leaves both of the user's files byte for byte.
TEST(OpenClawProfiles, AFailedModelsWriteLeavesBothUserFiles) {
  const fs::path home = default_home();
  const fs::path config = home / "openclaw.json";
  const fs::path models = home / "agents/main/agent/models.json";
  struct Case {
    const char* name;
    std::function<bool()> write;
  };
  // Both write paths share one setup in which a read-only models.json makes the second file
  // unwritable.
  const Case cases[] = {
      {"managed", [&] { return write_managed_openclaw_profile("pro", "tok", home).ok(); }},
      {"custom", [&] { return write_custom(home).ok(); }},
  };
  for (const Case& c : cases) {
    write_file(config, R"({"theme":"dark"})");
    write_file(models, R"({"providers":{"mine":{}}})");
    fs::permissions(config, fs::perms(0640));
    fs::permissions(models, fs::perms(0444));
    // Snapshots both files before the call, so the comparison afterwards shows the failed write
    // changed neither.
    const std::vector<std::string> before = testing::file_states({config, models});
    EXPECT_FALSE(c.write()) << c.name;
    EXPECT_EQ(testing::file_states({config, models}), before) << c.name;
    // Makes models.json writable again so the next case's write_file can replace it.
    fs::permissions(models, fs::perms(0644));
  }
}

TEST(OpenClawProfileIsManaged, Table) {
  struct Case {
    const char* content;  // nullptr: no file
    bool managed;
  };
  // Managed means a JSON object with a tovimera key under models.providers, whatever its value, or
  // an agents.defaults.model.primary string starting with "tovimera/" (case sensitive); arrays,
  // non-object providers, a bare "tovimera", a non-object model and a leading byte-order mark all
  // give false.
  const Case cases[] = {
      {nullptr, false},
      {"not json", false},
      {"", false},
      {"[{\"models\":{\"providers\":{\"tovimera\":{}}}}]", false},
      {"{\"models\":{\"providers\":{\"tovimera\":null}}}", true},
      {"{\"models\":{\"providers\":{\"other\":{}}}}", false},
      {"{\"models\":{\"providers\":[\"tovimera\"]}}", false},
      {"{\"agents\":{\"defaults\":{\"model\":{\"primary\":\"tovimera/gpt-5\"}}}}", true},
      {"{\"agents\":{\"defaults\":{\"model\":{\"primary\":\"tovimera/\"}}}}", true},
      {"{\"agents\":{\"defaults\":{\"model\":{\"primary\":\"tovimera\"}}}}", false},
      {"{\"agents\":{\"defaults\":{\"model\":{\"primary\":\"TOVIMERA/x\"}}}}", false},
      {"{\"agents\":{\"defaults\":{\"model\":\"tovimera/x\"}}}", false},
      {"\xEF\xBB\xBF{\"models\":{\"providers\":{\"tovimera\":{}}}}", false},
  };
  const fs::path config = default_home() / "openclaw.json";
  for (const Case& c : cases) {
    // Removing first makes the null-content case a missing file.
    fs::remove(config);
    if (c.content) write_file(config, c.content);
    EXPECT_EQ(openclaw_profile_is_managed(), c.managed) << (c.content ? c.content : "(missing)");
  }
}

TEST(OpenClawProfileIsManaged, TextsNlohmannWouldTakeOrThrowOnAreNotOurs) {
  using namespace std::string_literals;
  const std::string marked = "{\"models\":{\"providers\":{\"tovimera\":{}}}";
  // Each text opens with the marked object but then holds a number beyond double range, a NUL byte
  // followed by more JSON, or 200 levels of nested arrays; every detector must refuse all three.
  const std::string texts[] = {marked + ",\"a\":1e400}", marked + "}\0{}"s,
                               marked + ",\"a\":" + std::string(200, '[') +
                                   std::string(200, ']') + "}"};
  for (const std::string& text : texts) {
    EXPECT_FALSE(openclaw_config_text_is_managed(text)) << text;
    EXPECT_FALSE(openclaw_config_text_written_by_system(text)) << text;
    // The models check gets the same trailing part after its own marked prefix.
    EXPECT_FALSE(openclaw_models_text_written_by_system("{\"providers\":{\"tovimera\":{}}" +
                                                        text.substr(marked.size())))
        << text;
    write_file(default_home() / "openclaw.json", text);
    EXPECT_FALSE(openclaw_profile_is_managed()) << text;
  }
  // The marked prefix closed normally is accepted, so the refusals above come from the added parts
  // alone.
  EXPECT_TRUE(openclaw_config_text_is_managed(marked + "}"));
}

}  // namespace
}  // namespace tovimera
