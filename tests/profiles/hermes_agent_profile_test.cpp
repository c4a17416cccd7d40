/*
 * Tests the Hermes Agent writers: write_managed_hermes_profile for a plan and gateway token, and
 * write_custom_hermes_profile for a user's own endpoint. It also tests quote_env_value and
 * format_env_lines, which form the .env lines. Both writers write .env and config.yaml in the
 * Hermes home, plus a marker JSON (tovimera.json or custom.json) in a separate data folder;
 * writing one marker removes the other. The checks compare goldens and re-read the YAML with
 * yaml-cpp. They also require that control characters are refused before any file changes, that
 * user files are copied only once, and that any failure leaves both files and both markers
 * unchanged.
 */
#include "profiles/hermes_agent_profile.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <functional>

#include "profiles/hermes_agent_texts.h"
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

const fs::path kFixtures = fs::path(TOVIMERA_TEST_FIXTURES) / "profiles" / "hermes";
// Quotes, a backslash and a query string test the quoting of .env and YAML values.
constexpr const char* kOddGateway = "http://127.0.0.1:9999/v1?q=\"b\"\\c";
// Quotes, a backslash, "$" and "#" must reach the model fields unchanged.
constexpr const char* kOddModel = "claude \"x\"\\y $HOME #1";

fs::path hermes_dir() { return sandbox().home() / ".hermes"; }
// The marker folder stays under .tovimera even when TOVIMERA_HERMES_AGENT_HOME moves the Hermes
// home.
fs::path marker_dir() { return sandbox().home() / ".tovimera" / "hermes-agent"; }

// The values the YAML parser reads from the written config.yaml.
void expect_yaml_values(const std::string& text, const std::string& provider,
                        const std::string& model, const std::string& base_url,
                        const std::string& api_mode, const std::string& key_env) {
  // The provider is named in three places: model (as "custom:" plus the id), the providers map
  // keyed by the bare id, and the first custom_providers entry; each must carry the same url,
  // model and key_env.
  const YAML::Node config = YAML::Load(text);
  EXPECT_EQ(config["model"]["default"].as<std::string>(), model);
  EXPECT_EQ(config["model"]["provider"].as<std::string>(), "custom:" + provider);
  EXPECT_EQ(config["model"]["base_url"].as<std::string>(), base_url);
  EXPECT_EQ(config["model"]["api_mode"].as<std::string>(), api_mode);
  const YAML::Node entry = config["providers"][provider];
  ASSERT_TRUE(entry.IsMap());
  EXPECT_EQ(entry["name"].as<std::string>(), provider);
  EXPECT_EQ(entry["api"].as<std::string>(), base_url);
  EXPECT_EQ(entry["key_env"].as<std::string>(), key_env);
  EXPECT_EQ(entry["models"][0].as<std::string>(), model);
  const YAML::Node custom = config["custom_providers"][0];
  EXPECT_EQ(custom["name"].as<std::string>(), provider);
  EXPECT_EQ(custom["base_url"].as<std::string>(), base_url);
  EXPECT_EQ(custom["api_mode"].as<std::string>(), api_mode);
  EXPECT_EQ(custom["key_env"].as<std::string>(), key_env);
  EXPECT_EQ(custom["model"].as<std::string>(), model);
}

TEST(QuoteEnvValue, EscapesBackslashThenQuoteOnly) {
  EXPECT_EQ(quote_env_value(""), "\"\"");
  EXPECT_EQ(quote_env_value("a\\\"b"), "\"a\\\\\\\"b\"");
  EXPECT_EQ(quote_env_value("$x #y 中'"), "\"$x #y 中'\"");
  // Pairs keep their order, and each becomes KEY="quoted value".
  EXPECT_EQ(format_env_lines({{"A", "1"}, {"B", "\\"}}),
            (std::vector<std::string>{"A=\"1\"", "B=\"\\\\\""}));
}

TEST(HermesManagedProfile, WritesTheGoldenFilesAndMarker) {
  set_env("TOVIMERA_GATEWAY_BASE_URL", kOddGateway);
  set_env("TOVIMERA_ANTHROPIC_BASE_URL", "http://127.0.0.1:9999");
  // A leftover custom marker; the managed write must delete it.
  write_file(marker_dir() / "custom.json", "{\"managedBy\":\"user-custom\"}");

  // The token carries a quote and a backslash, so its escaping in .env is covered by the golden
  // file.
  Result<MarketProfileApplyResult> result = write_managed_hermes_profile("pro", "tok\"q\\x");
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string config = read_file(hermes_dir() / "config.yaml");
  EXPECT_EQ(read_file(hermes_dir() / ".env"), read_file(kFixtures / "managed.env"));
  EXPECT_EQ(config, read_file(kFixtures / "managed_config.yaml"));
  // A managed write uses provider and model "tovimera", mode chat_completions and key env
  // OPENAI_API_KEY.
  expect_yaml_values(config, "tovimera", "tovimera", kOddGateway, "chat_completions",
                     "OPENAI_API_KEY");
  EXPECT_EQ(file_mode(hermes_dir() / ".env"), 0600u);

  const Json marker = Json::parse(read_file(marker_dir() / "tovimera.json"));
  EXPECT_EQ(marker.dump(),
            Json({{"managedBy", "tovimera"},
                  {"provider", "tovimera"},
                  {"profile", "pro"},
                  {"model", "tovimera"},
                  {"openaiBaseUrl", kOddGateway},
                  {"anthropicBaseUrl", "http://127.0.0.1:9999"},
                  {"envFile", (hermes_dir() / ".env").string()},
                  {"configFile", (hermes_dir() / "config.yaml").string()},
                  {"tokenStored", true},
                  {"tokenVisibleInUi", false}})
                .dump());
  // The marker is JSON, so the token would appear escaped as tok\"q; its absence shows that the
  // marker records only tokenStored.
  EXPECT_EQ(read_file(marker_dir() / "tovimera.json").find("tok\\\"q"), std::string::npos);
  EXPECT_FALSE(fs::exists(marker_dir() / "custom.json"));
  EXPECT_TRUE(json_file_managed_by_tovimera(marker_dir() / "tovimera.json"));

  EXPECT_EQ(result->base_url, kOddGateway);
  EXPECT_EQ(result->config_dir, hermes_dir().string());
  EXPECT_EQ(result->files, (std::vector<std::string>{(hermes_dir() / ".env").string(),
                                                     (hermes_dir() / "config.yaml").string(),
                                                     (marker_dir() / "tovimera.json").string()}));
  // Seven keys in this order, covering both base-url pairs and the model names.
  EXPECT_EQ(result->env_keys,
            (std::vector<std::string>{"OPENAI_API_KEY", "OPENAI_BASE_URL", "ANTHROPIC_AUTH_TOKEN",
                                      "ANTHROPIC_BASE_URL", "HERMES_INFERENCE_PROVIDER",
                                      "HERMES_MODEL", "TOVIMERA_MODEL"}));
  EXPECT_EQ(result->command_hint,
            "请先在应用市场完成 Hermes Agent 安装；若刚安装完成，请重新打开命令行窗口。");
  EXPECT_FALSE(result->to_json().contains("managed_command"));
}

// A custom write over a managed profile. Protocol "anthropic" gives api_mode anthropic_messages
// and key env ANTHROPIC_AUTH_TOKEN, tovimera.json is removed, and custom.json records the protocol
// and url but not the key.
TEST(HermesCustomProfile, WritesTheGoldenFilesPerProtocol) {
  ASSERT_TRUE(write_managed_hermes_profile("free", "tok").ok());

  Result<MarketCustomProfileApplyResult> result =
      write_custom_hermes_profile("my-llm", kOddModel, "https://api.test/v1", "sk-\"k\\", "anthropic");
  ASSERT_TRUE(result.ok()) << result.error();
  const std::string config = read_file(hermes_dir() / "config.yaml");
  EXPECT_EQ(read_file(hermes_dir() / ".env"), read_file(kFixtures / "custom_anthropic.env"));
  EXPECT_EQ(config, read_file(kFixtures / "custom_anthropic_config.yaml"));
  expect_yaml_values(config, "my-llm", kOddModel, "https://api.test/v1", "anthropic_messages",
                     "ANTHROPIC_AUTH_TOKEN");
  EXPECT_FALSE(fs::exists(marker_dir() / "tovimera.json"));
  EXPECT_FALSE(json_file_managed_by_tovimera(marker_dir() / "tovimera.json"));
  const Json marker = Json::parse(read_file(marker_dir() / "custom.json"));
  EXPECT_EQ(marker["managedBy"], "user-custom");
  EXPECT_EQ(marker["provider"], "my-llm");
  EXPECT_EQ(marker["protocol"], "anthropic");
  EXPECT_EQ(marker["baseUrl"], "https://api.test/v1");
  EXPECT_EQ(read_file(marker_dir() / "custom.json").find("sk-"), std::string::npos);
  EXPECT_EQ(result->env_keys,
            (std::vector<std::string>{"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL",
                                      "HERMES_INFERENCE_PROVIDER", "HERMES_MODEL",
                                      "TOVIMERA_PROVIDER"}));
  EXPECT_EQ(result->files.back(), (marker_dir() / "custom.json").string());

  // Protocol "openai" gives chat_completions and OPENAI_API_KEY, and .env is rewritten whole as
  // exactly five lines.
  ASSERT_TRUE(write_custom_hermes_profile("p-2", "gpt", "http://x", "k", "openai").ok());
  EXPECT_EQ(read_file(hermes_dir() / ".env"),
            "OPENAI_API_KEY=\"k\"\nOPENAI_BASE_URL=\"http://x\"\n"
            "HERMES_INFERENCE_PROVIDER=\"custom:p-2\"\nHERMES_MODEL=\"gpt\"\n"
            "TOVIMERA_PROVIDER=\"user-custom\"\n");
  expect_yaml_values(read_file(hermes_dir() / "config.yaml"), "p-2", "gpt", "http://x",
                     "chat_completions", "OPENAI_API_KEY");
}

TEST(HermesProfiles, ControlCharactersAreRefusedBeforeAnything) {
  write_file(hermes_dir() / ".env", "TOVIMERA_PROVIDER=\"tovimera\"\n");
  struct Case {
    const char* token;
    const char* model;
    const char* base_url;
    std::string error;
  };
  // Each value is checked before anything is written, and the error names the .env key it would
  // land in. The refused characters include line feed, carriage return, tab, DEL, U+0085 and
  // U+2028. "\xE0" starts a three-byte UTF-8 sequence, so a check that skipped bytes by the lead
  // byte's length would pass over the "\n".
  const Case cases[] = {
      {"tok\nEVIL=1", "m", "http://a", "OPENAI_API_KEY"},
      {"tok", "m\r", "http://a", "HERMES_MODEL"},
      {"tok", "m", "http://a\u2028x", "OPENAI_BASE_URL"},
      {"t\to", "m", "http://a", "OPENAI_API_KEY"},
      {"tok", "m\x7f", "http://a", "HERMES_MODEL"},
      {"tok", "m\u0085", "http://a", "HERMES_MODEL"},
      // A broken sequence must not smuggle a raw line feed through.
      {"tok", "m\xE0\nX=1", "http://a", "HERMES_MODEL"},
  };
  for (const Case& c : cases) {
    Result<MarketCustomProfileApplyResult> custom =
        write_custom_hermes_profile("p", c.model, c.base_url, c.token, "openai");
    ASSERT_FALSE(custom.ok()) << c.model;
    EXPECT_EQ(custom.error(), c.error + " value must not contain a line break or other control character");
  }
  // The managed writer also checks the gateway url taken from the environment; here it holds an
  // ESC.
  set_env("TOVIMERA_GATEWAY_BASE_URL", "http://a\x1b[0m");
  Result<MarketProfileApplyResult> managed = write_managed_hermes_profile("pro", "tok");
  ASSERT_FALSE(managed.ok());
  EXPECT_EQ(managed.error(), "OPENAI_BASE_URL value must not contain a line break or other control character");

  // The seeded .env is untouched, and neither config.yaml nor the marker folder was created by any
  // refused call.
  EXPECT_EQ(read_file(hermes_dir() / ".env"), "TOVIMERA_PROVIDER=\"tovimera\"\n");
  EXPECT_FALSE(fs::exists(hermes_dir() / "config.yaml"));
  EXPECT_FALSE(fs::exists(marker_dir()));
}

TEST(HermesProfiles, UserFilesKeptOnceBesideThem) {
  write_file(hermes_dir() / ".env", "MY_KEY=abc\n# mine\n");
  write_file(hermes_dir() / "config.yaml", "model:\n  default: mine\n");
  // The user's .env and config.yaml are each copied once, with the .env copy at 0600, and .env is
  // replaced whole, so MY_KEY is gone.
  ASSERT_TRUE(write_managed_hermes_profile("pro", "tok").ok());
  EXPECT_EQ(read_file(hermes_dir() / ".env.before-tovimera"), "MY_KEY=abc\n# mine\n");
  EXPECT_EQ(read_file(hermes_dir() / "config.yaml.before-tovimera"), "model:\n  default: mine\n");
  EXPECT_EQ(file_mode(hermes_dir() / ".env.before-tovimera"), 0600u);
  EXPECT_EQ(read_file(hermes_dir() / ".env").find("MY_KEY"), std::string::npos);

  // Our own files are replaced without a copy; a user's later file never
  // replaces the first copy.
  ASSERT_TRUE(write_custom_hermes_profile("p", "m", "http://a", "k", "openai").ok());
  write_file(hermes_dir() / ".env", "SECOND=1\n");
  ASSERT_TRUE(write_managed_hermes_profile("pro", "tok").ok());
  EXPECT_EQ(read_file(hermes_dir() / ".env.before-tovimera"), "MY_KEY=abc\n# mine\n");
  EXPECT_EQ(read_file(hermes_dir() / "config.yaml.before-tovimera"), "model:\n  default: mine\n");
}

TEST(HermesProfiles, HomeFromTheEnvironmentMarkersStayInTheDataFolder) {
  // The trailing space is kept in the path; the Hermes files move there, while the marker stays in
  // marker_dir and the default .hermes is never created.
  const fs::path configured = sandbox().root() / "hermes ";
  set_env("TOVIMERA_HERMES_AGENT_HOME", configured.string());
  Result<MarketProfileApplyResult> result = write_managed_hermes_profile("max", "tok");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->config_dir, configured.string());
  EXPECT_TRUE(fs::exists(configured / ".env"));
  EXPECT_TRUE(fs::exists(configured / "config.yaml"));
  EXPECT_TRUE(fs::exists(marker_dir() / "tovimera.json"));
  EXPECT_FALSE(fs::exists(hermes_dir()));
}

TEST(HermesProfiles, FailuresLeaveEarlierFilesAndMarkers) {
  // Plan names are case-sensitive: "Pro" is refused before any folder is made.
  Result<MarketProfileApplyResult> plan = write_managed_hermes_profile("Pro", "tok");
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error(), "unsupported profile");
  EXPECT_FALSE(fs::exists(hermes_dir()));
  EXPECT_FALSE(fs::exists(marker_dir()));

  ASSERT_TRUE(write_custom_hermes_profile("p", "m", "http://a", "k", "openai").ok());
  fs::remove(hermes_dir() / "config.yaml");
  fs::create_directories(hermes_dir() / "config.yaml");  // can be neither kept nor replaced
  // config.yaml is a folder, so reading it fails; the custom .env and custom.json from the earlier
  // write survive, and no managed marker appears.
  Result<MarketProfileApplyResult> managed = write_managed_hermes_profile("pro", "tok");
  ASSERT_FALSE(managed.ok());
  EXPECT_TRUE(managed.error().starts_with("failed to read " + (hermes_dir() / "config.yaml").string()))
      << managed.error();
  EXPECT_NE(read_file(hermes_dir() / ".env").find("user-custom"), std::string::npos);
  EXPECT_TRUE(fs::exists(marker_dir() / "custom.json"));
  EXPECT_FALSE(fs::exists(marker_dir() / "tovimera.json"));
}

// A failure anywhere in the set leaves `.env` and `config.yaml` byte for
// byte and the markers as they were: never the session token in `.env`
// beside a `config.yaml` that names the user's own endpoint.
TEST(HermesProfiles, AFailedWriteLeavesBothFilesAndTheMarkers) {
  const fs::path env = hermes_dir() / ".env";
  const fs::path config = hermes_dir() / "config.yaml";
  // Both writers reduce to success or failure, so one table can drive either.
  const auto managed = [] { return write_managed_hermes_profile("pro", "session-token").ok(); };
  const auto custom = [] {
    return write_custom_hermes_profile("mine", "m", "https://mine.test", "sk-mine", "openai").ok();
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;  // the home the write runs over
    std::function<void()> block;
    std::function<void()> unblock;
    std::function<bool()> write;
  };
  const auto users_files = [&] {
    write_file(env, "MY_KEY=abc\n");
    write_file(config, "model:\n  default: mine\n");
  };
  // The managed write then runs over files from an earlier custom write instead of the user's.
  const auto custom_profile = [&] { ASSERT_TRUE(custom()); };
  const auto config_read_only = [&] { fs::permissions(config, fs::perms(0444)); };
  const auto config_writable = [&] { fs::permissions(config, fs::perms(0644)); };
  // A plain file where the marker folder should be makes writing either marker fail.
  const auto marker_blocked = [] { write_file(marker_dir(), "a file where the folder should be"); };
  const auto marker_free = [] { fs::remove(marker_dir()); };
  const Case cases[] = {
      {"managed, config.yaml read-only", users_files, config_read_only, config_writable, managed},
      {"custom, config.yaml read-only", users_files, config_read_only, config_writable, custom},
      {"managed, marker folder blocked", users_files, marker_blocked, marker_free, managed},
      {"custom, marker folder blocked", users_files, marker_blocked, marker_free, custom},
      {"managed after custom, config.yaml read-only", custom_profile, config_read_only,
       config_writable, managed},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty Hermes home and an empty marker folder.
    fs::remove_all(hermes_dir());
    fs::remove_all(marker_dir());
    c.prepare();
    // Both markers are watched, so a failure may neither add nor remove one.
    const std::vector<fs::path> watched = {env, config, marker_dir() / "tovimera.json",
                                           marker_dir() / "custom.json"};
    const std::vector<std::string> before = testing::file_states(watched);
    c.block();
    // EXPECT rather than ASSERT, so unblock always runs.
    EXPECT_FALSE(c.write()) << c.name;
    c.unblock();
    EXPECT_EQ(testing::file_states(watched), before) << c.name;
    // No failure may leave the profile counted as managed.
    EXPECT_FALSE(json_file_managed_by_tovimera(marker_dir() / "tovimera.json")) << c.name;
  }
}

TEST(HermesCustomProfile, EveryAllowedProviderIdReadsBackAsTheSameTextKey) {
  // Unquoted, these ids would resolve to ints, bools, null, hex or floats.
  for (const char* id : {"123", "true", "yes", "on", "off", "null", "0x1f", "1e3", "my-provider"}) {
    ASSERT_TRUE(write_custom_hermes_profile(id, "m", "https://a.test", "k", "openai").ok()) << id;
    const YAML::Node config = YAML::Load(read_file(hermes_dir() / "config.yaml"));
    const std::string provider = config["model"]["provider"].as<std::string>();
    ASSERT_EQ(provider, std::string("custom:") + id);
    const YAML::Node providers = config["providers"];
    // Exactly one entry each time shows that each write replaces the providers map instead of
    // merging in the previous id.
    ASSERT_EQ(providers.size(), 1u) << id;
    const YAML::Node key = providers.begin()->first;
    // Plain scalars like 123 or true would resolve to !!int or !!bool; a
    // quoted one is always !!str (the non-specific tag "!").
    EXPECT_EQ(key.Tag(), "!") << id;
    EXPECT_EQ(key.Scalar(), provider.substr(std::string("custom:").size())) << id;
    // Looking up by the id string finds the map, so the key matches as text.
    EXPECT_TRUE(providers[id].IsMap()) << id;
  }
}

}  // namespace
}  // namespace tovimera
