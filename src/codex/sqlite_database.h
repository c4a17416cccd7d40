// A small owner for SQLite connections and prepared statements. Values only
// ever reach SQL through bound parameters; the one multi-statement text the
// system runs (a fixed schema batch) goes through execute_batch. Errors carry
// SQLite's own message, except where SQLite could not open one of its files
// (its "unable to open database file", a journal's too): that error is
// "failed to open <file>: " and the operating system's words.
#ifndef TOVIMERA_CODEX_SQLITE_DATABASE_H_
#define TOVIMERA_CODEX_SQLITE_DATABASE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tovimera {

class SqliteStatement {
 public:
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, std::int64_t value);

  // One step: true while a row is ready, false once the statement is done.
  Result<bool> step();
  // Column `column` of the current row when it holds text; absent otherwise.
  std::optional<std::string> column_text(int column) const;
  // Runs a statement that returns no rows to its end, then makes it ready to
  // be bound and run again.
  Status run();

 private:
  friend class SqliteDatabase;
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  Status check(int code) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
 public:
  // sqlite3_open_v2 with `flags`. Every file SQLite opens goes through the
  // system's opener: a FIFO, device or socket at the database's path (also
  // through a link) or a journal's is refused at once. Errors name the
  // database as `name` calls it (database_open_error): the opener's text
  // ("Invalid argument (os error 22)", "Is a directory (os error 21)"), the
  // operating system's for a failed open, or SQLite's.
  static Result<SqliteDatabase> open(const std::filesystem::path& path, int flags,
                                     std::string_view name);

  SqliteDatabase(SqliteDatabase&& other) noexcept;
  SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  // Closes quietly; close() reports.
  ~SqliteDatabase();

  Status set_busy_timeout(int milliseconds);
  // A fixed text of several statements, never built from outside values.
  Status execute_batch(const char* sql);
  Result<SqliteStatement> prepare(std::string_view sql);
  Status close();

 private:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  std::string error_message() const;

  sqlite3* db_ = nullptr;
};

// "failed to open <name> <path>: " and the reason's text, keeping its kind.
Error database_open_error(std::string_view name, const std::filesystem::path& path, Error reason);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_SQLITE_DATABASE_H_
