#include "codex/cc_switch_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

#include "codex/cc_switch_documents.h"
#include "codex/sqlite_queries.h"
#include "support/file_mode.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::sandbox;

using testing::codex_current_flags;
using testing::create_user_database;
using testing::execute;
using testing::query;
using testing::Rows;
using testing::settings_table;

const fs::path kCodexHome = "/work/codex home";
const Json kSettings = build_cc_switch_settings_json(kCodexHome);
const Json kConfig = build_cc_switch_config_json("plus", "tovimera", "http://gw/v1", "sk-1");

TEST(CcSwitchDatabase, SchemaBatchIsTheFixedText) {
  EXPECT_EQ(cc_switch_schema_batch(true).size(), 758u);
  EXPECT_TRUE(cc_switch_schema_batch(true).ends_with(");\nPRAGMA user_version = 10;\n"));
  EXPECT_EQ(cc_switch_schema_batch(false).find("PRAGMA"), std::string::npos);
}

TEST(CcSwitchDatabase, ForcedIntoAMissingHomeCreatesAnOwnerOnlyDatabase) {
  const fs::path home = sandbox().root() / "new" / ".cc-switch";
  Result<CcSwitchDatabaseOutcome> outcome = write_cc_switch_database(home, kSettings, kConfig, true);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const fs::path database = home / "cc-switch.db";
  EXPECT_EQ(outcome->database_path, database);
  EXPECT_FALSE(outcome->current_preserved);

  EXPECT_EQ(testing::file_mode(database), 0600u);

  EXPECT_EQ(query(database, "PRAGMA user_version"), Rows({{"10"}}));
  EXPECT_EQ(query(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                            "LIKE 'sqlite_%' ORDER BY name"),
            Rows({{"provider_endpoints"}, {"providers"}, {"settings"}}));
  const Rows provider = query(
      database,
      "SELECT id, app_type, name, settings_config, website_url, category, sort_index, notes, "
      "icon, icon_color, meta, is_current, in_failover_queue, typeof(created_at) FROM providers");
  const std::string settings_config = kConfig["codex"]["providers"]["tovimera"]["settingsConfig"].dump();
  EXPECT_EQ(provider,
            Rows({{"tovimera", "codex", "托米拉", settings_config, "http://127.0.0.1", "custom",
                   "0", "Managed by TOVIMERA. Do not edit API keys here.", "openai", "#1677ff",
                   R"({"apiFormat":"openai_responses","commonConfigEnabled":false})", "1", "0",
                   "integer"}}));
  EXPECT_EQ(settings_table(database), (std::map<std::string, std::string>{
                                          {"managed_by", "tovimera"},
                                          {"tovimera_provider_available", "1"},
                                          {"current_provider_codex", "tovimera"},
                                          {"codex_config_dir", "/work/codex home"},
                                          {"tovimera_codex_config_dir", "/work/codex home"},
                                      }));
}

TEST(CcSwitchDatabase, CurrentProviderTable) {
  enum class Current { kNone, kOtherByFlag, kOtherBySetting, kBlankSetting, kOurs };
  struct Case {
    const char* name;
    bool force;
    Current current;
    bool want_selected;
  };
  const Case cases[] = {
      {"forced, none current", true, Current::kNone, true},
      {"forced, other current", true, Current::kOtherByFlag, true},
      {"forced, already ours", true, Current::kOurs, true},
      {"unforced, none current", false, Current::kNone, true},
      {"unforced, other current by flag", false, Current::kOtherByFlag, false},
      {"unforced, other current by setting", false, Current::kOtherBySetting, false},
      {"unforced, blank setting", false, Current::kBlankSetting, true},
      {"unforced, already ours", false, Current::kOurs, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = sandbox().root() / ("home" + std::to_string(index++));
    const fs::path database = home / "cc-switch.db";
    create_user_database(database, c.current == Current::kOtherByFlag,
                         c.current == Current::kOtherBySetting  ? "mine"
                         : c.current == Current::kBlankSetting ? " \t "
                                                               : nullptr);
    if (c.current == Current::kOurs) {
      ASSERT_TRUE(write_cc_switch_database(home, kSettings, kConfig, true).ok());
      execute(database, "DELETE FROM settings WHERE key = 'managed_by'");
    }

    Result<CcSwitchDatabaseOutcome> outcome =
        write_cc_switch_database(home, kSettings, kConfig, c.force);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->current_preserved, !c.want_selected);

    EXPECT_EQ(codex_current_flags(database),
              Rows({{"mine", c.want_selected ? "0" : (c.current == Current::kOtherByFlag ? "1" : "0")},
                    {"tovimera", c.want_selected ? "1" : "0"}}));
    EXPECT_EQ(query(database, "SELECT is_current FROM providers WHERE app_type = 'claude'"),
              Rows({{"1"}}));

    const auto settings = settings_table(database);
    EXPECT_EQ(settings.count("managed_by"), c.force ? 1u : 0u);
    EXPECT_EQ(settings.at("tovimera_provider_available"), "1");
    EXPECT_EQ(settings.at("tovimera_codex_config_dir"), "/work/codex home");
    EXPECT_EQ(settings.count("codex_config_dir"), c.want_selected ? 1u : 0u);
    if (c.want_selected) {
      EXPECT_EQ(settings.at("current_provider_codex"), "tovimera");
    } else if (c.current == Current::kOtherBySetting) {
      EXPECT_EQ(settings.at("current_provider_codex"), "mine");
    } else {
      EXPECT_EQ(settings.count("current_provider_codex"), 0u);
    }
    // A user's database keeps the schema version its CC Switch recorded;
    // only forced writes (also the one that made the row ours) set 10.
    const bool version_set = c.force || c.current == Current::kOurs;
    EXPECT_EQ(query(database, "PRAGMA user_version"), Rows({{version_set ? "10" : "7"}}));
  }
}

TEST(CcSwitchDatabase, UserSelectionSurvivesRepeatedUnforcedWrites) {
  const fs::path home = sandbox().root() / ".cc-switch";
  const fs::path database = home / "cc-switch.db";
  create_user_database(database, true, "mine");
  for (int i = 0; i < 2; ++i) {
    Result<CcSwitchDatabaseOutcome> outcome = write_cc_switch_database(home, kSettings, kConfig, false);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->current_preserved);
  }
  EXPECT_EQ(codex_current_flags(database), Rows({{"mine", "1"}, {"tovimera", "0"}}));
  EXPECT_EQ(query(database, "SELECT count(*) FROM providers WHERE id = 'tovimera'"), Rows({{"1"}}));
}

TEST(CcSwitchDatabase, BoundValuesKeepQuotesAndChineseText) {
  const std::string tricky = "O'Brien \"配置\" '); DROP TABLE settings; --";
  Json config = build_cc_switch_config_json("pro", "tovimera", "http://gw/v1", tricky);
  Json& provider = config["codex"]["providers"]["tovimera"];
  provider["name"] = tricky;
  provider["notes"] = "备注 'x'";
  Json settings = Json::object();
  settings["codex_config_dir"] = "/家/o'neil";

  const fs::path home = sandbox().root() / "q";
  ASSERT_TRUE(write_cc_switch_database(home, settings, config, true).ok());
  const fs::path database = home / "cc-switch.db";
  EXPECT_EQ(query(database, "SELECT name, notes FROM providers"), Rows({{tricky, "备注 'x'"}}));
  EXPECT_EQ(Json::parse(query(database, "SELECT settings_config FROM providers")[0][0])["auth"]
                ["OPENAI_API_KEY"],
            tricky);
  EXPECT_EQ(settings_table(database).at("codex_config_dir"), "/家/o'neil");
}

TEST(CcSwitchDatabase, CodexFolderLookupAndDefaults) {
  Json config = kConfig;
  Json& provider = config["codex"]["providers"]["tovimera"];
  provider.erase("meta");
  provider["icon"] = 5;
  provider.erase("name");

  Json numeric_folder = Json::object();
  numeric_folder["codexConfigDir"] = 3;
  numeric_folder["codex_config_dir"] = "/ignored";

  const fs::path home = sandbox().root() / "d";
  ASSERT_TRUE(write_cc_switch_database(home, numeric_folder, config, true).ok());
  const fs::path database = home / "cc-switch.db";
  EXPECT_EQ(query(database, "SELECT name, icon, meta FROM providers"),
            Rows({{"托米拉", "openai", "{}"}}));
  const auto settings = settings_table(database);
  EXPECT_EQ(settings.count("codex_config_dir"), 0u);
  EXPECT_EQ(settings.count("tovimera_codex_config_dir"), 0u);
}

TEST(CcSwitchDatabase, ErrorTexts) {
  const fs::path home = sandbox().root() / "e";
  Json no_codex = kConfig;
  no_codex.erase("codex");
  EXPECT_EQ(write_cc_switch_database(home, kSettings, no_codex, true).error(),
            "cc-switch config missing tovimera provider");
  EXPECT_EQ(query(home / "cc-switch.db", "SELECT count(*) FROM providers"), Rows({{"0"}}));

  Json no_settings_config = kConfig;
  no_settings_config["codex"]["providers"]["tovimera"].erase("settingsConfig");
  EXPECT_EQ(write_cc_switch_database(home, kSettings, no_settings_config, false).error(),
            "cc-switch provider missing settingsConfig");

  testing::write_file(sandbox().root() / "file", "");
  EXPECT_EQ(write_cc_switch_database(sandbox().root() / "file" / "h", kSettings, kConfig, true)
                .error(),
            "Not a directory (os error 20)");

  fs::create_directories(sandbox().root() / "dir" / "cc-switch.db");
  EXPECT_EQ(write_cc_switch_database(sandbox().root() / "dir", kSettings, kConfig, true).error(),
            "failed to open cc-switch database " + (sandbox().root() / "dir" / "cc-switch.db").string() +
                ": Is a directory (os error 21)");

  // A FIFO in the database's place is refused at once, not waited on.
  fs::create_directories(sandbox().root() / "fifo");
  ASSERT_EQ(::mkfifo((sandbox().root() / "fifo" / "cc-switch.db").c_str(), 0600), 0);
  EXPECT_EQ(write_cc_switch_database(sandbox().root() / "fifo", kSettings, kConfig, false).error(),
            "failed to open cc-switch database " + (sandbox().root() / "fifo" / "cc-switch.db").string() +
                ": Invalid argument (os error 22)");

  testing::write_file(sandbox().root() / "junk" / "cc-switch.db", std::string(4096, 'x'));
  EXPECT_EQ(write_cc_switch_database(sandbox().root() / "junk", kSettings, kConfig, true).error(),
            "failed to create cc-switch schema: file is not a database");
}

TEST(CcSwitchDatabase, OnlyOurOwnDatabaseLosesGroupAndOtherBits) {
  struct Case {
    bool force;
    mode_t before, want;
    const Json* config;  // without the provider nothing is written
  };
  const Json no_provider = Json::object();
  const Case cases[] = {
      {true, 0644, 0600, &kConfig},      {true, 0666, 0600, &kConfig},
      {true, 0600, 0600, &kConfig},      {true, 0440, 0400, &kConfig},
      {true, 0400, 0400, &kConfig},      {false, 0644, 0644, &kConfig},
      {false, 0664, 0664, &kConfig},     {false, 0644, 0644, &no_provider},
  };
  int index = 0;
  for (const Case& c : cases) {
    const fs::path home = sandbox().root() / ("m" + std::to_string(index++));
    const fs::path database = home / "cc-switch.db";
    create_user_database(database, false);
    ASSERT_EQ(::chmod(database.c_str(), c.before), 0);
    // A read-only database may refuse the write (not as root); its mode is
    // what matters here: the owner's write bit is never added.
    (void)write_cc_switch_database(home, kSettings, *c.config, c.force);
    struct stat info {};
    ASSERT_EQ(::stat(database.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.want) << std::oct << c.before << " forced " << c.force;
  }
}

TEST(CcSwitchDatabase, EmptyHomeIsTheWorkingFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(sandbox().root());
  Result<CcSwitchDatabaseOutcome> outcome = write_cc_switch_database("", kSettings, kConfig, true);
  fs::current_path(previous);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->database_path, fs::path("cc-switch.db"));
  EXPECT_EQ(codex_current_flags(sandbox().root() / "cc-switch.db"), Rows({{"tovimera", "1"}}));
}

TEST(CcSwitchDatabase, FailedUnforcedWriteLeavesTheUserDatabaseUnchanged) {
  const fs::path home = sandbox().root() / ".cc-switch";
  const fs::path database = home / "cc-switch.db";
  create_user_database(database, false, nullptr);
  execute(database,
          "CREATE TRIGGER refuse BEFORE INSERT ON settings "
          "WHEN NEW.key = 'tovimera_codex_config_dir' BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_EQ(write_cc_switch_database(home, kSettings, kConfig, false).error(),
            "failed to write cc-switch tovimera codex dir setting: refused");
  EXPECT_EQ(codex_current_flags(database), Rows({{"mine", "0"}}));
  EXPECT_EQ(query(database, "SELECT count(*) FROM settings"), Rows({{"0"}}));

  // Our own database is written step by step: what came before stays.
  EXPECT_EQ(write_cc_switch_database(home, kSettings, kConfig, true).error(),
            "failed to write cc-switch tovimera codex dir setting: refused");
  EXPECT_EQ(codex_current_flags(database), Rows({{"mine", "0"}, {"tovimera", "1"}}));
}

// The default SQLite file system, whose sleeps are added up instead of
// slept while it is the default: a busy time-out of seconds passes at once,
// and the test sees how long the connection would have waited.
class SleepCountingVfs {
 public:
  SleepCountingVfs() : original_(sqlite3_vfs_find(nullptr)), vfs_(*original_) {
    slept_microseconds_ = 0;
    vfs_.zName = "tovimera-sleep-counting";
    vfs_.xSleep = [](sqlite3_vfs*, int microseconds) {
      slept_microseconds_ += microseconds;
      return microseconds;
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~SleepCountingVfs() {
    sqlite3_vfs_register(original_, 1);
    sqlite3_vfs_unregister(&vfs_);
  }
  SleepCountingVfs(const SleepCountingVfs&) = delete;
  SleepCountingVfs& operator=(const SleepCountingVfs&) = delete;

  std::chrono::microseconds slept() const { return std::chrono::microseconds(slept_microseconds_); }

 private:
  // Not in pAppData: the file system it copies keeps its own there.
  static inline long long slept_microseconds_ = 0;
  sqlite3_vfs* original_;
  sqlite3_vfs vfs_;
};

TEST(CcSwitchDatabase, LockedDatabaseFailsAfterTheBusyTimeout) {
  const fs::path home = sandbox().root() / ".cc-switch";
  const fs::path database = home / "cc-switch.db";
  create_user_database(database, false, nullptr);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  SleepCountingVfs clock;
  EXPECT_EQ(write_cc_switch_database(home, kSettings, kConfig, false).error(),
            "failed to begin cc-switch transaction: database is locked");
  EXPECT_EQ(clock.slept(), std::chrono::seconds(5));
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

}  // namespace
}  // namespace tovimera
