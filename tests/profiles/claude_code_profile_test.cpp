/*
 * Tests the two writers of settings.json under the configured config home. The managed profile
 * points the env block at a base URL with a session token; the custom profile sets a provider,
 * model, URL and key. Both merge into what the file already holds, keeping the user's members,
 * their order and their exact number text. Both refuse, untouched, a file that is not an object,
 * has a non-object env, fails to parse or cannot be read. A write over a file the writers did not
 * produce first keeps a .before-tovimera copy of it, once.
 */
#include "profiles/claude_code_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "profiles/profile_rules.h"
#include "support/child_run.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::write_file;

using Keys = std::vector<std::string>;

fs::path settings_path() { return sandbox().home() / ".claude" / "settings.json"; }

Json read_settings() { return Json::parse(read_file(settings_path())); }

// The keys in iteration order; the tests use this to check that member order is kept.
Keys keys_of(const Json& object) {
  Keys keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

void write_custom() {
  // ASSERT in a void helper only returns from the helper, so the calling test carries on after a
  // failed write.
  Result<MarketCustomProfileApplyResult> custom =
      write_custom_claude_code_profile("my-provider", "claude-x", "https://api.test", "sk-user");
  ASSERT_TRUE(custom.ok()) << custom.error();
}

void write_managed() {
  Result<MarketProfileApplyResult> managed = write_managed_claude_code_profile("pro", "tok");
  ASSERT_TRUE(managed.ok()) << managed.error();
}

TEST(ClaudeCodeManagedProfile, CreatesTheFileWithTheOwnedMembersInOrder) {
  // The trailing slash of the configured base URL is dropped in both the file and the result.
  set_env("TOVIMERA_ANTHROPIC_BASE_URL", "http://127.0.0.1:9999/");
  Result<MarketProfileApplyResult> result = write_managed_claude_code_profile("plus", "tok-1");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(settings_path()),
            "{\n"
            "  \"env\": {\n"
            "    \"ANTHROPIC_AUTH_TOKEN\": \"tok-1\",\n"
            "    \"ANTHROPIC_BASE_URL\": \"http://127.0.0.1:9999\",\n"
            "    \"ANTHROPIC_MODEL\": \"tovimera\",\n"
            "    \"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\": \"1\",\n"
            "    \"CLAUDE_CODE_ALWAYS_ENABLE_EFFORT\": \"1\"\n"
            "  },\n"
            "  \"model\": \"tovimera\",\n"
            "  \"managedBy\": \"tovimera\"\n"
            "}\n");
  const std::string home = (sandbox().home() / ".claude").string();
  // The result lists the written file and the env keys in file order, marks the session token
  // present and the key hidden.
  EXPECT_EQ(json_wire_text(result->to_json()),
            "{\"app_id\":\"claude_code\",\"display_name\":\"Claude Code\",\"profile\":\"plus\","
            "\"model\":\"tovimera\",\"base_url\":\"http://127.0.0.1:9999\",\"config_dir\":\"" +
                home + "\",\"files\":[\"" + home +
                "/settings.json\"],\"env_keys\":[\"ANTHROPIC_AUTH_TOKEN\",\"ANTHROPIC_BASE_URL\","
                "\"ANTHROPIC_MODEL\",\"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY\","
                "\"CLAUDE_CODE_ALWAYS_ENABLE_EFFORT\"],\"command_ready\":false,"
                "\"command_hint\":\"请先在应用市场完成 Claude Code 安装；若刚安装完成，请重新打开"
                "命令行窗口后再输入 claude。\",\"session_token_present\":true,"
                "\"api_key_visible\":false}");
}

// Owned members take their new values but stay where the user put them, even ANTHROPIC_MODEL,
// whose user value was a number. Owned members that were missing are appended after the user's.
TEST(ClaudeCodeProfiles, UserMembersKeepValuesAndOrderThroughBothWrites) {
  write_file(settings_path(), R"json({
  "theme": "dark",
  "model": "opus",
  "env": {"USER_VAR": "x", "ANTHROPIC_MODEL": 5, "OTHER": [1, {"z": 1, "a": 2}]},
  "permissions": {"allow": ["Bash(ls)"], "deny": []},
  "zeta": null
})json");
  const Json user = read_settings();

  write_managed();
  Json managed = read_settings();
  EXPECT_EQ(keys_of(managed), (Keys{"theme", "model", "env", "permissions", "zeta", "managedBy"}));
  EXPECT_EQ(keys_of(managed["env"]),
            (Keys{"USER_VAR", "ANTHROPIC_MODEL", "OTHER", "ANTHROPIC_AUTH_TOKEN",
                  "ANTHROPIC_BASE_URL", "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY",
                  "CLAUDE_CODE_ALWAYS_ENABLE_EFFORT"}));
  EXPECT_EQ(managed["env"]["ANTHROPIC_MODEL"], "tovimera");
  EXPECT_EQ(managed["model"], "tovimera");

  // The custom write drops the two switches from env and appends provider, while managedBy keeps
  // its place with a new value.
  write_custom();
  Json custom = read_settings();
  EXPECT_EQ(keys_of(custom),
            (Keys{"theme", "model", "env", "permissions", "zeta", "managedBy", "provider"}));
  EXPECT_EQ(custom["managedBy"], "user-custom");
  EXPECT_EQ(custom["provider"], "my-provider");
  EXPECT_EQ(keys_of(custom["env"]),
            (Keys{"USER_VAR", "ANTHROPIC_MODEL", "OTHER", "ANTHROPIC_AUTH_TOKEN",
                  "ANTHROPIC_BASE_URL"}));
  for (const char* key : {"theme", "permissions", "zeta"}) EXPECT_EQ(custom[key], user[key]) << key;
  EXPECT_EQ(custom["env"]["USER_VAR"], user["env"]["USER_VAR"]);
  EXPECT_EQ(custom["env"]["OTHER"], user["env"]["OTHER"]);
  // Nested objects keep their own order, z before a.
  EXPECT_EQ(keys_of(custom["env"]["OTHER"][1]), (Keys{"z", "a"}));

  // Managed after custom: the two switches come back at the end, the custom
  // provider member stays.
  write_managed();
  Json again = read_settings();
  EXPECT_EQ(again["managedBy"], "tovimera");
  EXPECT_EQ(again["provider"], "my-provider");
  EXPECT_EQ(keys_of(again["env"]),
            (Keys{"USER_VAR", "ANTHROPIC_MODEL", "OTHER", "ANTHROPIC_AUTH_TOKEN",
                  "ANTHROPIC_BASE_URL", "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY",
                  "CLAUDE_CODE_ALWAYS_ENABLE_EFFORT"}));
}

TEST(ClaudeCodeCustomProfile, RemovalMovesTheLastEnvMemberIntoItsPlace) {
  write_file(settings_path(),
             R"({"env": {"CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY": "1", "U1": "a", "U2": "b"}})");
  // Custom appends ANTHROPIC_AUTH_TOKEN, ANTHROPIC_BASE_URL and ANTHROPIC_MODEL after U2. Removing
  // the switch at index 0 then moves the last member, ANTHROPIC_MODEL, into index 0.
  write_custom();
  EXPECT_EQ(keys_of(read_settings()["env"]),
            (Keys{"ANTHROPIC_MODEL", "U1", "U2", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL"}));

  fs::remove(settings_path());
  // On a fresh managed file the two switches are the last members, so their removal moves nothing
  // else.
  write_managed();
  write_custom();
  const Json settings = read_settings();
  EXPECT_EQ(keys_of(settings["env"]),
            (Keys{"ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "ANTHROPIC_MODEL"}));
  EXPECT_EQ(settings["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-user");
  EXPECT_EQ(settings["env"]["ANTHROPIC_BASE_URL"], "https://api.test");
}

TEST(ClaudeCodeProfiles, UnmergeableFilesAreLeftByteForByte) {
  struct Case {
    std::string content;
    std::string error;  // after the path
  };
  const std::string path = settings_path().string();
  // Errors are the file's path followed by the reason, and after both writers fail the file must
  // still hold its content exactly.
  const Case cases[] = {
      {"{\"env\": \"A=1\", \"k\": 1}", " env must be a JSON object"},
      {"{\"env\": null}", " env must be a JSON object"},
      {"{ \"env\" : [ ] }\n", " env must be a JSON object"},
      {"[]", " must be a JSON object"},
  };
  for (const Case& c : cases) {
    write_file(settings_path(), c.content);
    Result<MarketProfileApplyResult> managed = write_managed_claude_code_profile("pro", "tok");
    ASSERT_FALSE(managed.ok()) << c.content;
    EXPECT_EQ(managed.error(), path + c.error);
    Result<MarketCustomProfileApplyResult> custom =
        write_custom_claude_code_profile("p", "m", "https://a", "k");
    ASSERT_FALSE(custom.ok()) << c.content;
    EXPECT_EQ(custom.error(), path + c.error);
    EXPECT_EQ(read_file(settings_path()), c.content);
  }
  // An empty file is a parse failure, not an empty object.
  write_file(settings_path(), "");
  Result<MarketProfileApplyResult> empty = write_managed_claude_code_profile("pro", "tok");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().find(path), std::string::npos) << "parse errors carry no path";
  EXPECT_EQ(read_file(settings_path()), "");
}

TEST(ClaudeCodeProfiles, SettingsNlohmannWouldTakeOrThrowOnAreRefusedAndLeft) {
  using namespace std::string_literals;
  // 100000 levels of nesting, far past the parser's recursion limit.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
  deep += "1" + std::string(100000, '}');
  struct Case {
    std::string content, error;
  };
  // The s suffix keeps the NUL and the junk after it inside the std::string; a plain literal would
  // end at the NUL. Each error is the JSON library's own message, with no path.
  const Case cases[] = {
      {"{\"env\":{},\"a\":1e400}",
       "[json.exception.out_of_range.406] number overflow parsing '1e400'"},
      {"{\"env\":{}}\0junk"s, "parse error at line 1, column 11: unexpected NUL byte"},
      // Written back pretty-printed, this would grow with the square of the depth.
      {deep, "parse error at line 1, column 636: recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    write_file(settings_path(), c.content);
    Result<MarketProfileApplyResult> managed = write_managed_claude_code_profile("pro", "tok");
    ASSERT_FALSE(managed.ok());
    EXPECT_EQ(managed.error(), c.error);
    Result<MarketCustomProfileApplyResult> custom =
        write_custom_claude_code_profile("p", "m", "https://a", "k");
    ASSERT_FALSE(custom.ok());
    EXPECT_EQ(custom.error(), c.error);
    // EXPECT_TRUE reports only the error on failure, not the huge contents.
    EXPECT_TRUE(read_file(settings_path()) == c.content) << c.error;
  }
}

// Opening a FIFO for reading blocks until a writer comes, and a link to /dev/zero reads forever.
// The write therefore runs in a child with a 20 second limit, and both cases must fail with error
// 22 instead.
TEST(ClaudeCodeProfiles, OddSettingsFilesAreErrorsNeverWaitsOrEndlessReads) {
  const std::string path = settings_path().string();
  const auto make_fifo = [] { ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0); };
  const auto link_zero = [] { fs::create_symlink("/dev/zero", settings_path()); };
  for (const auto& prepare : {std::function<void()>(make_fifo), std::function<void()>(link_zero)}) {
    // Each case starts from a fresh folder, so the previous FIFO or link is gone.
    fs::remove_all(settings_path().parent_path());
    fs::create_directories(settings_path().parent_path());
    prepare();
    const std::optional<std::string> outcome = testing::run_in_child([] {
      Result<MarketProfileApplyResult> result = write_managed_claude_code_profile("pro", "tok");
      return result ? std::string("written") : result.error();
    }, std::chrono::seconds(20));
    ASSERT_TRUE(outcome.has_value()) << "the write did not finish";
    EXPECT_EQ(*outcome, "failed to read " + path + ": Invalid argument (os error 22)");
  }
}

TEST(ClaudeCodeManagedProfile, UnsupportedPlanTouchesNothing) {
  // Plan names match exactly, so "Pro" is refused before the config folder is created.
  Result<MarketProfileApplyResult> result = write_managed_claude_code_profile("Pro", "tok");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "unsupported profile");
  EXPECT_FALSE(fs::exists(sandbox().home() / ".claude"));
}

TEST(ClaudeCodeProfiles, HomeFromTheEnvironmentVerbatim) {
  // The configured home is used as given, trailing blank included, and the default home is not
  // written.
  const fs::path configured = sandbox().root() / "claude home ";
  set_env("TOVIMERA_CLAUDE_CODE_HOME", configured.string());
  EXPECT_EQ(claude_code_home(), configured);
  Result<MarketCustomProfileApplyResult> custom =
      write_custom_claude_code_profile("p", "m", "https://a", "k");
  ASSERT_TRUE(custom.ok()) << custom.error();
  EXPECT_EQ(custom->config_dir, configured.string());
  EXPECT_EQ(custom->files, (std::vector<std::string>{(configured / "settings.json").string()}));
  EXPECT_TRUE(fs::exists(configured / "settings.json"));
  EXPECT_FALSE(fs::exists(settings_path()));
}

fs::path settings_copy() { return sandbox().home() / ".claude" / "settings.json.before-tovimera"; }

// Members the writers do not own keep their source text: the 23-digit integer, the exponent forms,
// the non-ASCII string and -0.50 are not reformatted.
TEST(ClaudeCodeProfiles, MembersWeDoNotOwnAreWrittenBackAsTheUserWroteThem) {
  const std::string user =
      R"({"big":12345678901234567890123,"f":1e3,"x":"中","env":{"N":-0.50,"ANTHROPIC_MODEL":"opus"},)"
      R"("model":"opus","l":[1E+2,0.1]})";
  write_file(settings_path(), user);
  write_managed();
  const std::string merged = read_file(settings_path());
  for (const char* member :
       {"\"big\": 12345678901234567890123,", "\"f\": 1e3,", "\"x\": \"中\",", "\"N\": -0.50,",
        "1E+2,", "0.1\n"}) {
    EXPECT_NE(merged.find(member), std::string::npos) << member << " in\n" << merged;
  }
  // The user's own token, base URL and model are kept once, as they were.
  EXPECT_EQ(read_file(settings_copy()), user);

  // Later writes of either profile leave the first copy as it was.
  write_custom();
  write_managed();
  EXPECT_EQ(read_file(settings_copy()), user);
  EXPECT_NE(read_file(settings_path()).find("\"big\": 12345678901234567890123,"), std::string::npos);
}

// Neither profile's file is ever copied: the first copy holds the user's own
// settings whenever they first come along.
TEST(ClaudeCodeProfiles, TheFirstCopyHoldsTheUsersFileNeverOneOfOurs) {
  write_custom();
  write_managed();
  // Files written by either profile are not the user's, so no copy exists yet.
  EXPECT_FALSE(fs::exists(settings_copy()));
  const std::string hand_written = R"({"env":{"ANTHROPIC_AUTH_TOKEN":"sk-hand"},"model":"opus"})";
  write_file(settings_path(), hand_written);
  write_managed();
  EXPECT_EQ(read_file(settings_copy()), hand_written);
}

TEST(ClaudeCodeProfiles, ReadOnlySettingsAreRefusedLinkedOnesWrittenThroughTheLink) {
  const std::string user = R"({"theme":"dark"})";
  write_file(settings_path(), user);
  // A 0444 file is refused with error 13 and keeps its mode and content, as file_state shows.
  fs::permissions(settings_path(), fs::perms(0444));
  Result<MarketProfileApplyResult> refused = write_managed_claude_code_profile("pro", "tok");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
  EXPECT_EQ(testing::file_state(settings_path()), settings_path().string() + ": 444 " + user);

  const fs::path dotfile = sandbox().root() / "dotfiles" / "claude-settings.json";
  write_file(dotfile, user);
  fs::remove(settings_path());
  // A linked settings file is written through the link, which stays a link while its target
  // receives the merge.
  fs::create_symlink(dotfile, settings_path());
  write_managed();
  EXPECT_TRUE(fs::is_symlink(settings_path()));
  const Json written = Json::parse(read_file(dotfile));
  EXPECT_EQ(written["theme"], "dark");
  EXPECT_EQ(written["managedBy"], "tovimera");
}

}  // namespace
}  // namespace tovimera
