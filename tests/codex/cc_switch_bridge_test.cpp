#include "codex/cc_switch_bridge.h"

#include <gtest/gtest.h>

#include <functional>

#include "codex/cc_switch_documents.h"
#include "codex/sqlite_queries.h"
#include "common/managed_file_writer.h"
#include "support/child_run.h"
#include "support/file_mode.h"
#include "support/pretty_json.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::codex_current_flags;
using testing::create_user_database;
using testing::execute;
using testing::file_mode;
using testing::query;
using testing::read_file;
using testing::Rows;
using testing::sandbox;
using testing::set_env;
using testing::settings_table;
using testing::unset_env;
using testing::write_file;

const fs::path kCodexHome = "/codex-home";

Result<CcSwitchBridgeResult> bridge() {
  return bridge_cc_switch(kCodexHome, "plus", "tovimera", "http://gw/v1", "sk-1");
}

fs::path managed_home() { return sandbox().home() / "AppData" / "Local" / "TOVIMERA" / ".cc-switch"; }
fs::path default_home() { return sandbox().home() / ".cc-switch"; }

std::string pretty(const Json& document) { return testing::pretty_json_file_text(document); }

// The managed home gets the whole set in every outcome.
void expect_managed_home_complete(const CcSwitchBridgeResult& result) {
  EXPECT_EQ(result.home, managed_home());
  EXPECT_EQ(result.settings_path, managed_home() / "settings.json");
  EXPECT_EQ(result.config_path, managed_home() / "config.json");
  EXPECT_EQ(result.database_path, managed_home() / "cc-switch.db");
  EXPECT_TRUE(result.database_written);
  EXPECT_EQ(read_file(result.settings_path), pretty(build_cc_switch_settings_json(kCodexHome)));
  EXPECT_EQ(read_file(result.config_path),
            pretty(build_cc_switch_config_json("plus", "tovimera", "http://gw/v1", "sk-1")));
  EXPECT_EQ(file_mode(result.config_path), 0600u);
  EXPECT_EQ(file_mode(result.database_path), 0600u);
  EXPECT_EQ(settings_table(result.database_path).at("managed_by"), "tovimera");
}

const std::string kUserSettings = R"({"language": "en", "currentProviderCodex": "mine"})";

TEST(CcSwitchBridge, OutcomeTable) {
  struct Case {
    const char* name;
    std::function<void()> prepare = [] {};
    std::optional<fs::path> want_default_home = std::nullopt;
    bool want_written = false;
    std::optional<std::string> want_skipped = std::nullopt;
    std::optional<fs::path> want_database_path = std::nullopt;
    bool want_database_written = false;
    bool want_merged = false;
    bool want_preserved = false;
    std::function<void()> check = [] {};
  };
  const fs::path user_db = default_home() / "cc-switch.db";
  const Case cases[] = {
      {.name = "switched off",
       .prepare = [] { set_env("TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE", " 1 "); },
       .want_skipped = "disabled by TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE",
       .check = [] { EXPECT_FALSE(fs::exists(default_home())); }},
      {.name = "no user home",
       .prepare =
           [] {
             unset_env("HOME");
             unset_env("USERPROFILE");
             set_env("LOCALAPPDATA", (sandbox().home() / "AppData" / "Local").string());
           },
       .want_skipped = "user home not found"},
      {.name = "same folder",
       .prepare =
           [] { set_env("TOVIMERA_CCSWITCH_HOME", (sandbox().home() / ".cc-switch/").string()); },
       .want_default_home = default_home(),
       .want_written = true,
       .want_database_path = default_home() / "cc-switch.db",
       .want_database_written = true,
       .want_merged = true,
       .check =
           [] {
             // The user's folder is the managed home: it gets the whole forced set.
             EXPECT_EQ(read_file(default_home() / "settings.json"),
                       pretty(build_cc_switch_settings_json(kCodexHome)));
             EXPECT_EQ(read_file(default_home() / "config.json"),
                       pretty(build_cc_switch_config_json("plus", "tovimera", "http://gw/v1", "sk-1")));
             EXPECT_EQ(file_mode(default_home() / "config.json"), 0600u);
             EXPECT_EQ(settings_table(default_home() / "cc-switch.db").at("managed_by"), "tovimera");
             EXPECT_FALSE(fs::exists(managed_home()));
           }},
      {.name = "file mode written",
       .want_default_home = default_home(),
       .want_written = true,
       .want_database_path = user_db,
       .want_database_written = true,
       .want_merged = true,
       .check =
           [&] {
             EXPECT_EQ(read_file(default_home() / "settings.json"),
                       read_file(managed_home() / "settings.json"));
             EXPECT_EQ(read_file(default_home() / "config.json"),
                       read_file(managed_home() / "config.json"));
             EXPECT_EQ(file_mode(default_home() / "config.json"), 0600u);
             EXPECT_EQ(file_mode(user_db), 0600u);
             EXPECT_EQ(settings_table(user_db).at("managed_by"), "tovimera");
           }},
      {.name = "personal files",
       .prepare = [] { write_file(default_home() / "settings.json", kUserSettings); },
       .want_default_home = default_home(),
       .want_skipped = "existing cc-switch config is not managed by TOVIMERA",
       .want_database_path = user_db,
       .check =
           [&] {
             EXPECT_EQ(read_file(default_home() / "settings.json"), kUserSettings);
             EXPECT_FALSE(fs::exists(default_home() / "config.json"));
             EXPECT_FALSE(fs::exists(user_db));
           }},
      {.name = "merged, provider selected",
       .prepare = [&] { create_user_database(user_db, false); },
       .want_default_home = default_home(),
       .want_skipped =
           "existing cc-switch.db found; added tovimera provider and selected it because no "
           "current Codex provider was active",
       .want_database_path = user_db,
       .want_database_written = true,
       .want_merged = true,
       .check =
           [&] {
             EXPECT_EQ(codex_current_flags(user_db), Rows({{"mine", "0"}, {"tovimera", "1"}}));
             EXPECT_FALSE(fs::exists(default_home() / "settings.json"));
           }},
      {.name = "merged, current kept",
       .prepare =
           [&] {
             create_user_database(user_db, true);
             write_file(default_home() / "settings.json", kUserSettings);
           },
       .want_default_home = default_home(),
       .want_skipped =
           "existing cc-switch.db found; added tovimera provider without switching the user's "
           "current Codex provider",
       .want_database_path = user_db,
       .want_database_written = true,
       .want_merged = true,
       .want_preserved = true,
       .check =
           [&] {
             EXPECT_EQ(codex_current_flags(user_db), Rows({{"mine", "1"}, {"tovimera", "0"}}));
             EXPECT_EQ(settings_table(user_db).count("managed_by"), 0u);
             EXPECT_EQ(query(user_db, "PRAGMA user_version"), Rows({{"7"}}));
             EXPECT_EQ(read_file(default_home() / "settings.json"), kUserSettings);
             EXPECT_FALSE(fs::exists(default_home() / "config.json"));
           }},
      {.name = "merge failed",
       .prepare = [&] { fs::create_directories(user_db); },
       .want_default_home = default_home(),
       .want_skipped =
           "existing cc-switch.db found; personal cc-switch data left untouched: default "
           "cc-switch database is missing",
       .want_database_path = user_db,
       .check = [&] { EXPECT_TRUE(fs::is_directory(user_db)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(sandbox().home());
    fs::create_directories(sandbox().home());
    set_env("HOME", sandbox().home().string());
    set_env("USERPROFILE", sandbox().home().string());
    unset_env("TOVIMERA_CCSWITCH_HOME");
    unset_env("TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE");
    c.prepare();

    Result<CcSwitchBridgeResult> result = bridge();
    ASSERT_TRUE(result.ok()) << result.error();
    if (c.name != std::string("same folder")) expect_managed_home_complete(*result);
    EXPECT_EQ(result->default_home, c.want_default_home);
    EXPECT_EQ(result->default_bridge_written, c.want_written);
    EXPECT_EQ(result->default_bridge_skipped, c.want_skipped);
    EXPECT_EQ(result->default_database_path, c.want_database_path);
    EXPECT_EQ(result->default_database_written, c.want_database_written);
    EXPECT_EQ(result->default_provider_merged, c.want_merged);
    EXPECT_EQ(result->default_current_preserved, c.want_preserved);
    c.check();
  }
}

TEST(CcSwitchBridge, ManagedHomeLocations) {
  set_env("TOVIMERA_CCSWITCH_HOME", "rel home ");
  EXPECT_EQ(managed_cc_switch_home(), fs::path("rel home "));
  unset_env("TOVIMERA_CCSWITCH_HOME");
  set_env("LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local");
  EXPECT_EQ(managed_cc_switch_home(), fs::path("C:\\Users\\u\\AppData\\Local/TOVIMERA/.cc-switch"));
  unset_env("LOCALAPPDATA");
  set_env("USERPROFILE", "/p");
  EXPECT_EQ(managed_cc_switch_home(), fs::path("/p/AppData/Local/TOVIMERA/.cc-switch"));
  unset_env("USERPROFILE");
  set_env("HOME", "/h");
  EXPECT_EQ(managed_cc_switch_home(), fs::path("/h/.tovimera/.cc-switch"));
  unset_env("HOME");
  EXPECT_EQ(managed_cc_switch_home(), fs::path("./.tovimera/.cc-switch"));
}

TEST(CcSwitchBridge, SkipSwitchNeedsAnExactTruthyWord) {
  for (const char* value : {"True", "0", "on"}) {
    set_env("TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE", value);
    Result<CcSwitchBridgeResult> result = bridge();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->default_bridge_written) << value;
  }
}

TEST(CcSwitchBridge, OnlyTheManagedByRowMakesAUserDatabaseOurs) {
  const fs::path user_db = default_home() / "cc-switch.db";
  create_user_database(user_db, true);
  // A provider row that claims to be ours does not make the database ours.
  execute(user_db,
          "INSERT INTO providers (id, app_type, name, settings_config, notes) VALUES "
          "('tovimera', 'codex', 'x', '{}', 'Managed by TOVIMERA. Do not edit API keys here.')");
  Result<CcSwitchBridgeResult> merged = bridge();
  ASSERT_TRUE(merged.ok()) << merged.error();
  EXPECT_TRUE(merged->default_current_preserved);
  EXPECT_FALSE(fs::exists(default_home() / "config.json"));
  EXPECT_EQ(codex_current_flags(user_db), Rows({{"mine", "1"}, {"tovimera", "0"}}));

  // The managed_by row does: the home is taken over in file mode.
  execute(user_db, "INSERT INTO settings VALUES ('managed_by', 'tovimera')");
  Result<CcSwitchBridgeResult> taken = bridge();
  ASSERT_TRUE(taken.ok()) << taken.error();
  EXPECT_TRUE(taken->default_bridge_written);
  EXPECT_EQ(taken->default_bridge_skipped, std::nullopt);
  EXPECT_EQ(codex_current_flags(user_db), Rows({{"mine", "0"}, {"tovimera", "1"}}));
  EXPECT_EQ(query(user_db, "PRAGMA user_version"), Rows({{"10"}}));
}

TEST(CcSwitchBridge, FileModeOwnershipOfTheJsonFiles) {
  const Json managed_config = build_cc_switch_config_json("pro", "tovimera", "http://x", "old");
  Json note_only = managed_config;
  note_only["codex"]["providers"]["tovimera"]["settingsConfig"]["config"] = "";
  Json marker_only = managed_config;
  marker_only["codex"]["providers"]["tovimera"]["notes"] = "";
  Json other_current = managed_config;
  other_current["codex"]["current"] = "mine";
  struct Case {
    const char* name;
    std::optional<std::string> settings, config;
    bool want_written;
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt, true},
      {"managedBy", R"({"managedBy": "tovimera"})", std::nullopt, true},
      {"camel current", R"({"currentProviderCodex": "tovimera"})", std::nullopt, true},
      {"snake current", R"({"current_provider_codex": "tovimera"})", std::nullopt, true},
      {"camel wins over snake",
       R"({"currentProviderCodex": "mine", "current_provider_codex": "tovimera"})", std::nullopt,
       false},
      {"byte-order mark", "\xEF\xBB\xBF{\"managedBy\": \"tovimera\"}", std::nullopt, false},
      {"not JSON", "{", std::nullopt, false},
      // A file the system wrote never holds a number no double can hold,
      // bytes after a NUL, or nesting beyond the strict reader's limit.
      {"number out of range", R"({"managedBy": "tovimera", "a": 1e400})", std::nullopt, false},
      {"bytes after a NUL", std::string("{\"managedBy\": \"tovimera\"}\0{}", 28), std::nullopt,
       false},
      {"nested too deep",
       R"({"managedBy": "tovimera", "a": )" + std::string(128, '[') + std::string(128, ']') + "}",
       std::nullopt, false},
      {"config number out of range", std::nullopt,
       managed_config.dump().insert(1, "\"a\": -1e999, "), false},
      {"config with note", std::nullopt, note_only.dump(), true},
      {"config with marker", std::nullopt, marker_only.dump(), true},
      {"config current other", std::nullopt, other_current.dump(), false},
      {"config of the user", std::nullopt, R"({"codex": {"providers": {}, "current": ""}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(default_home());
    if (c.settings) write_file(default_home() / "settings.json", *c.settings);
    if (c.config) write_file(default_home() / "config.json", *c.config);
    Result<CcSwitchBridgeResult> result = bridge();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->default_bridge_written, c.want_written);
    EXPECT_EQ(fs::exists(default_home() / "cc-switch.db"), c.want_written);
    if (!c.want_written && c.settings) {
      EXPECT_EQ(read_file(default_home() / "settings.json"), *c.settings);
    }
  }
}

TEST(CcSwitchBridge, FifoInPlaceOfTheUsersSettingsIsAnErrorNotAWait) {
  fs::create_directories(default_home());
  ASSERT_EQ(::mkfifo((default_home() / "settings.json").c_str(), 0600), 0);
  const std::optional<std::string> outcome = testing::run_in_child([] {
    Result<CcSwitchBridgeResult> result = bridge();
    return result ? std::string("bridged") : result.error();
  }, std::chrono::seconds(20));
  ASSERT_TRUE(outcome.has_value()) << "the bridge did not finish";
  EXPECT_EQ(*outcome, "failed to read " + (default_home() / "settings.json").string() +
                          ": Invalid argument (os error 22)");
}

// A FIFO, or a link to one, at the user's CC Switch database: the check
// whether it is ours and the merge answer at once, and the outcome names
// the database. A FIFO at the journal beside the user's real database gives
// a failed merge too, naming the journal, never a wait.
TEST(CcSwitchBridge, FifoAtTheUsersDatabaseIsNamedNotWaitedOn) {
  const fs::path database = default_home() / "cc-switch.db";
  const fs::path elsewhere = sandbox().root() / "elsewhere-fifo";
  ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0600), 0);
  const std::string named_refusal = "existing cc-switch.db found; personal cc-switch data left "
                                    "untouched: failed to open cc-switch database " +
                                    database.string() + ": Invalid argument (os error 22)";
  struct Case {
    const char* what;
    std::function<void()> place;
    std::string skipped;
  };
  const Case cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0); }, named_refusal},
      {"link to a fifo", [&] { fs::create_symlink(elsewhere, database); }, named_refusal},
      {"fifo at the journal",
       [&] {
         create_user_database(database, true);
         ASSERT_EQ(::mkfifo((database.string() + "-journal").c_str(), 0600), 0);
       },
       "existing cc-switch.db found; personal cc-switch data left untouched: failed to begin "
       "cc-switch transaction: failed to open " +
           database.string() + "-journal: Invalid argument (os error 22)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(default_home());
    fs::create_directories(default_home());
    c.place();
    const std::optional<std::string> outcome = testing::run_in_child([] {
      Result<CcSwitchBridgeResult> result = bridge();
      if (!result) return "error: " + result.error();
      return result->default_bridge_skipped.value_or("nothing skipped");
    }, std::chrono::seconds(20));
    ASSERT_TRUE(outcome.has_value()) << "the bridge did not finish";
    EXPECT_EQ(*outcome, c.skipped);
  }
}

TEST(CcSwitchBridge, UnreadableDefaultFileFailsAfterTheManagedHomeIsWritten) {
  write_file(default_home() / "config.json", "{\"a\": \"\xFF\"}");
  Result<CcSwitchBridgeResult> result = bridge();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "failed to read " + (default_home() / "config.json").string() +
                                ": stream did not contain valid UTF-8");
  EXPECT_TRUE(fs::exists(managed_home() / "config.json"));
  EXPECT_FALSE(fs::exists(default_home() / "settings.json"));
}

}  // namespace
}  // namespace tovimera
