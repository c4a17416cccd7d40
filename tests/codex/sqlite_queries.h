// Plain SQL on a database file, the way CC Switch itself would see it, for
// the tests that check what the system wrote.
#ifndef TOVIMERA_TESTS_CODEX_SQLITE_QUERIES_H_
#define TOVIMERA_TESTS_CODEX_SQLITE_QUERIES_H_

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codex/cc_switch_database.h"

namespace tovimera::testing {

using Rows = std::vector<std::vector<std::string>>;

// Errors are reported through EXPECT, not by stopping, so a failing statement marks the test
// failed and returns whatever rows were gathered.
inline Rows query(const std::filesystem::path& database, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open opens read-write and creates the file if it is missing.
  EXPECT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  Rows rows;
  char* message = nullptr;
  const int code = sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int columns, char** values, char**) {
        std::vector<std::string> row;
        // A SQL NULL becomes the text "NULL", the same as a stored string 'NULL'.
        for (int i = 0; i < columns; ++i) row.push_back(values[i] ? values[i] : "NULL");
        static_cast<Rows*>(out)->push_back(std::move(row));
        return 0;
      },
      &rows, &message);
  EXPECT_EQ(code, SQLITE_OK) << (message ? message : "") << " in " << sql;
  // sqlite3_free accepts the null message left when there was no error.
  sqlite3_free(message);
  sqlite3_close(db);
  return rows;
}

// Rows are discarded; a failing statement still fails the test through query.
inline void execute(const std::filesystem::path& database, const std::string& sql) {
  (void)query(database, sql);
}

inline std::map<std::string, std::string> settings_table(const std::filesystem::path& database) {
  std::map<std::string, std::string> settings;
  for (const auto& row : query(database, "SELECT key, value FROM settings")) {
    // If a key appears twice, the later row overwrites the earlier.
    settings[row[0]] = row[1];
  }
  return settings;
}

// Ordering by id gives a stable row order for comparisons.
inline Rows codex_current_flags(const std::filesystem::path& database) {
  return query(database,
               "SELECT id, is_current FROM providers WHERE app_type = 'codex' ORDER BY id");
}

// A user's own CC Switch database: one other Codex provider ("mine"), a
// Claude provider, an older schema version, optionally a current setting.
inline void create_user_database(const std::filesystem::path& database, bool mine_current,
                                 const char* current_setting = nullptr) {
  std::filesystem::create_directories(database.parent_path());
  // The tables come from the same schema batch the system uses, so the inserts match its columns.
  execute(database, cc_switch_schema_batch(false));
  // Only mine's is_current follows the flag. The claude row is current for its own app type, and
  // user_version 7 marks the older schema.
  execute(database,
          "INSERT INTO providers (id, app_type, name, settings_config, is_current) VALUES "
          "('mine', 'codex', 'Mine', '{}', " +
              std::string(mine_current ? "1" : "0") +
              "), ('claude-own', 'claude', 'C', '{}', 1);"
              "PRAGMA user_version = 7;");
  // The current_provider_codex setting is written only when a value is given.
  if (current_setting) {
    execute(database, std::string("INSERT INTO settings VALUES ('current_provider_codex', '") +
                          current_setting + "')");
  }
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_CODEX_SQLITE_QUERIES_H_
