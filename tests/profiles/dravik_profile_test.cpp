/*
 * Tests write_managed_dravik_profile, which writes three files: a marker profile under the Dravik
 * home, the opencode config and the opencode auth file. It also tests the helpers
 * opencode_base_url and dravik_opencode_data_dir. Timestamps are range-checked against the wall
 * clock and then pinned, so each file can be compared with its golden fixture. Folder placement
 * comes from TOVIMERA_DRAVIK_* variables, then APPDATA, then the home folder. A user's files get a
 * single ".before-tovimera" copy, and every failure must leave the user's config and auth
 * unchanged with no profile file written.
 */
#include "profiles/dravik_profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "profiles/profile_rules.h"
#include "support/child_run.h"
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
using testing::unset_env;
using testing::write_file;

const fs::path kFixtures = fs::path(TOVIMERA_TEST_FIXTURES) / "profiles" / "dravik";

// Default paths when no TOVIMERA_DRAVIK_* variable is set. The auth path lies under
// AppData/Roaming because, with APPDATA unset, dravik_opencode_data_dir falls back to that folder
// under home.
struct DravikFiles {
  fs::path profile = sandbox().home() / ".tovimera" / "dravik" / "tovimera-profile.json";
  fs::path config = sandbox().home() / ".config" / "opencode" / "opencode.json";
  fs::path auth = sandbox().home() / "AppData" / "Roaming" / "opencode" / "auth.json";
};

// Milliseconds since the epoch, the same unit as updatedAt and models_fetched_at, so the written
// stamps can be bracketed between two readings.
uint64_t now_millis() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

TEST(DravikProfile, WritesTheGoldenFilesInTheDefaultFolders) {
  // The trailing slash here is expected to be stripped in result->base_url.
  set_env("TOVIMERA_GATEWAY_BASE_URL", "http://127.0.0.1:9999/api/");
  const DravikFiles files;
  const uint64_t before = now_millis();
  Result<MarketProfileApplyResult> result = write_managed_dravik_profile("pro", "tok-9");
  const uint64_t after = now_millis();
  ASSERT_TRUE(result.ok()) << result.error();

  // The two clock readings are checked for what they are, then pinned so the
  // rest of each file compares byte for byte.
  Json profile = Json::parse(read_file(files.profile));
  // updatedAt is a JSON unsigned number, while models_fetched_at is a string of digits.
  ASSERT_TRUE(profile["updatedAt"].is_number_unsigned());
  EXPECT_GE(profile["updatedAt"].get<uint64_t>(), before);
  EXPECT_LE(profile["updatedAt"].get<uint64_t>(), after);
  // Pinned to 0 to match the fixture; dump(2) plus "\n" reproduces the fixture's two-space indent
  // and final newline.
  profile["updatedAt"] = 0;
  EXPECT_EQ(profile.dump(2) + "\n", read_file(kFixtures / "tovimera-profile.json"));

  EXPECT_EQ(read_file(files.config), read_file(kFixtures / "opencode.json"));

  Json auth = Json::parse(read_file(files.auth));
  const std::string fetched = auth["dravik-ai"]["metadata"]["models_fetched_at"].get<std::string>();
  ASSERT_FALSE(fetched.empty());
  // Digits only, so stoull below can neither throw nor stop early; emptiness was ruled out just
  // above.
  EXPECT_EQ(fetched.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GE(std::stoull(fetched), before);
  EXPECT_LE(std::stoull(fetched), after);
  auth["dravik-ai"]["metadata"]["models_fetched_at"] = "0";
  EXPECT_EQ(auth.dump(2) + "\n", read_file(kFixtures / "auth.json"));

  // Only the profile and auth files, which hold the token, are checked for mode 0600.
  EXPECT_EQ(file_mode(files.profile), 0600u);
  EXPECT_EQ(file_mode(files.auth), 0600u);
  EXPECT_TRUE(json_file_managed_by_tovimera(files.profile));

  EXPECT_EQ(result->base_url, "http://127.0.0.1:9999/api");
  EXPECT_EQ(result->config_dir, (sandbox().home() / ".tovimera" / "dravik").string());
  // The order is profile, config, auth.
  EXPECT_EQ(result->files, (std::vector<std::string>{files.profile.string(), files.config.string(),
                                                     files.auth.string()}));
  const Json json = result->to_json();
  // A managed write is not command-ready, and to_json then omits managed_command altogether.
  EXPECT_FALSE(json.contains("managed_command"));
  EXPECT_EQ(json["command_ready"], false);
  EXPECT_EQ(json["command_hint"],
            "请先登录托米拉并在应用市场完成 Dravik 安装；启动 Dravik 后只读取托米拉托管配置，"
            "不支持自定义 API。");
  EXPECT_EQ(json["env_keys"], Json::array({"DRAVIK_AI_API_KEY", "DRAVIK_AI_BASE_URL",
                                           "DRAVIK_AI_MODEL", "DRAVIK_AI_PROFILE_PATH"}));
}

// The value is trimmed, trailing slashes are dropped, and "/v1" is appended unless the path
// already ends in "/v1". The match ignores case ("V1" is kept) and needs a whole segment ("/v10"
// gets "/v1" added). No url shape is checked, so "v1" becomes "v1/v1" and "" becomes "/v1".
TEST(DravikProfile, OpencodeBaseUrlTable) {
  struct Case {
    const char* gateway;
    const char* want;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9999/v1", "http://127.0.0.1:9999/v1"},
      {" http://h/api// ", "http://h/api/v1"},
      {"http://h/v10", "http://h/v10/v1"},
      {"http://h/V1/", "http://h/V1"},
      {"http://h", "http://h/v1"},
      {"http://h:9999", "http://h:9999/v1"},
      {"v1", "v1/v1"},
      {"", "/v1"},
  };
  for (const Case& c : cases) EXPECT_EQ(opencode_base_url(c.gateway), c.want) << c.gateway;
}

TEST(DravikProfile, FoldersFromTheirVariables) {
  const fs::path root = sandbox().root();
  // The trailing space in "dravik " survives into the paths, so these variables are not trimmed.
  set_env("TOVIMERA_DRAVIK_HOME", (root / "dravik ").string());
  set_env("TOVIMERA_DRAVIK_OPENCODE_CONFIG_HOME", (root / "cfg").string());
  set_env("TOVIMERA_DRAVIK_OPENCODE_DATA_HOME", (root / "data").string());
  Result<MarketProfileApplyResult> result = write_managed_dravik_profile("free", "tok");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->files,
            (std::vector<std::string>{(root / "dravik " / "tovimera-profile.json").string(),
                                      (root / "cfg" / "opencode.json").string(),
                                      (root / "data" / "auth.json").string()}));
  for (const std::string& file : result->files) EXPECT_TRUE(fs::exists(file)) << file;

  // With the data override gone, APPDATA decides the folder; with APPDATA gone too, it falls back
  // to home/AppData/Roaming/opencode.
  unset_env("TOVIMERA_DRAVIK_OPENCODE_DATA_HOME");
  set_env("APPDATA", (root / "roaming").string());
  EXPECT_EQ(dravik_opencode_data_dir(), root / "roaming" / "opencode");
  unset_env("APPDATA");
  EXPECT_EQ(dravik_opencode_data_dir(), sandbox().home() / "AppData" / "Roaming" / "opencode");
}

TEST(DravikProfile, UserOpencodeFilesKeptOnceAndReplacedWhole) {
  const DravikFiles files;
  const std::string user_config =
      "{\"model\":\"openai/gpt-5\",\"provider\":{\"openai\":{}},\"theme\":\"x\"}";
  const std::string user_auth = "{\"openai\":{\"type\":\"api\",\"key\":\"sk-user\"}}";
  write_file(files.config, user_config);
  write_file(files.auth, user_auth);

  // The first write meets the user's files and copies each one beside itself before replacing it.
  ASSERT_TRUE(write_managed_dravik_profile("max", "tok-1").ok());
  EXPECT_EQ(read_file(fs::path(files.config.string() + ".before-tovimera")), user_config);
  EXPECT_EQ(read_file(fs::path(files.auth.string() + ".before-tovimera")), user_auth);
  // The auth copy holds a key, so it is kept at 0600.
  EXPECT_EQ(file_mode(fs::path(files.auth.string() + ".before-tovimera")), 0600u);
  const Json config = Json::parse(read_file(files.config));
  // The config is replaced whole, not merged: it has five keys and the user's "theme" is gone, and
  // auth keeps one entry.
  EXPECT_EQ(config.size(), 5u);
  EXPECT_FALSE(config.contains("theme"));
  EXPECT_EQ(Json::parse(read_file(files.auth)).size(), 1u);

  // Our own files are replaced without a copy; the first copy is never
  // overwritten, even by a later file of the user's.
  ASSERT_TRUE(write_managed_dravik_profile("max", "tok-2").ok());
  write_file(files.auth, "{\"other\":{}}");
  ASSERT_TRUE(write_managed_dravik_profile("max", "tok-3").ok());
  EXPECT_EQ(read_file(fs::path(files.config.string() + ".before-tovimera")), user_config);
  EXPECT_EQ(read_file(fs::path(files.auth.string() + ".before-tovimera")), user_auth);
}

TEST(DravikProfile, MarkedFilesNlohmannWouldTakeOrThrowOnAreTheUsers) {
  using namespace std::string_literals;
  // Each carries our marker, but a file the system wrote never holds a
  // number no double can hold, nor bytes after a NUL.
  const DravikFiles files;
  // 1e400 overflows a double, so a strict parse cannot take this file as ours; the file is backed
  // up as the user's despite its managedBy marker.
  const std::string config = "{\"managedBy\":\"tovimera\",\"a\":1e400}";
  // The s suffix keeps the bytes after \0; a plain literal would end the string at the NUL, and
  // the marker would then look valid.
  const std::string auth =
      "{\"dravik-ai\":{\"metadata\":{\"managedBy\":\"tovimera\"}}}\0{}"s;
  write_file(files.config, config);
  write_file(files.auth, auth);
  Result<MarketProfileApplyResult> written = write_managed_dravik_profile("max", "tok-1");
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_file(fs::path(files.config.string() + ".before-tovimera")), config);
  EXPECT_TRUE(read_file(fs::path(files.auth.string() + ".before-tovimera")) == auth);
}

// Reading a FIFO could block forever. The write runs in a child under a 20 second limit, so a hang
// shows up as no outcome instead of stalling the suite.
TEST(DravikProfile, FifoInPlaceOfTheUsersAuthIsAnErrorNotAWait) {
  const DravikFiles files;
  fs::create_directories(files.auth.parent_path());
  ASSERT_EQ(::mkfifo(files.auth.c_str(), 0600), 0);
  const std::optional<std::string> outcome = testing::run_in_child([] {
    Result<MarketProfileApplyResult> written = write_managed_dravik_profile("max", "tok-1");
    return written ? std::string("written") : written.error();
  }, std::chrono::seconds(20));
  ASSERT_TRUE(outcome.has_value()) << "the write did not finish";
  // The error quotes the path and the OS error text with its number.
  EXPECT_EQ(*outcome, "failed to read " + files.auth.string() + ": Invalid argument (os error 22)");
}

TEST(DravikProfile, UnsupportedPlanTouchesNothing) {
  const DravikFiles files;
  // "team" is refused before any folder is made; neither the profile's nor the config's parent
  // exists afterwards.
  Result<MarketProfileApplyResult> plan = write_managed_dravik_profile("team", "tok");
  ASSERT_FALSE(plan.ok());
  EXPECT_EQ(plan.error(), "unsupported profile");
  EXPECT_FALSE(fs::exists(files.profile.parent_path()));
  EXPECT_FALSE(fs::exists(files.config.parent_path()));
}

// Any failure leaves the user's opencode pair byte for byte and no profile
// file, so Dravik never counts as managed over the user's own files.
TEST(DravikProfile, AFailedWriteLeavesTheUsersPairAndNoProfile) {
  // Each case blocks one step of the write, runs the write, then unblocks, so the next case starts
  // from a writable sandbox.
  const DravikFiles files;
  struct Case {
    const char* name;
    std::function<void()> block;
    std::function<void()> unblock;
  };
  const Case cases[] = {
      {"auth.json read-only", [&] { fs::permissions(files.auth, fs::perms(0444)); },
       [&] { fs::permissions(files.auth, fs::perms(0640)); }},
      {"auth.json folder is a file",
       [&] {
         // The data home points below a plain file, so creating its folder fails.
         set_env("TOVIMERA_DRAVIK_OPENCODE_DATA_HOME", (sandbox().root() / "plain" / "sub").string());
         write_file(sandbox().root() / "plain", "a file where a folder should be");
       },
       [&] { testing::unset_env("TOVIMERA_DRAVIK_OPENCODE_DATA_HOME"); }},
      {"profile folder is a file", [&] { write_file(files.profile.parent_path(), "in the way"); },
       [&] { fs::remove(files.profile.parent_path()); }},
  };
  for (const Case& c : cases) {
    write_file(files.config, R"({"model":"openai/gpt-5","theme":"x"})");
    write_file(files.auth, R"({"openai":{"type":"api","key":"sk-user"}})");
    // A fixed mode makes the snapshot comparable across cases, since the first case changes the
    // mode.
    fs::permissions(files.auth, fs::perms(0640));
    const std::vector<std::string> before = testing::file_states({files.config, files.auth});
    c.block();
    Result<MarketProfileApplyResult> result = write_managed_dravik_profile("pro", "tok");
    // Unblocking comes before the ASSERT, so a failing case does not leave the read-only file or
    // the variable behind.
    c.unblock();
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(testing::file_states({files.config, files.auth}), before) << c.name;
    // Without a profile file, json_file_managed_by_tovimera cannot report Dravik as managed.
    EXPECT_FALSE(fs::exists(files.profile)) << c.name;
  }
}

}  // namespace
}  // namespace tovimera
