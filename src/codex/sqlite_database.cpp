#include "codex/sqlite_database.h"

#include <sqlite3.h>

#include <utility>

namespace tovimera {

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

Status SqliteStatement::check(int code) const {
  if (code == SQLITE_OK) return ok_status();
  return Error{sqlite3_errmsg(db_)};
}

Status SqliteStatement::bind_text(int index, std::string_view value) {
  return check(sqlite3_bind_text(statement_, index, value.data(),
                                 static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

Status SqliteStatement::bind_int64(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(statement_, index, value));
}

Result<bool> SqliteStatement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return Error{sqlite3_errmsg(db_)};
}

std::optional<std::string> SqliteStatement::column_text(int column) const {
  if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return std::string(text, static_cast<size_t>(size));
}

Status SqliteStatement::run() {
  Result<bool> stepped = step();
  while (stepped && *stepped) stepped = step();
  // The error message belongs to the failed step: read it before the reset.
  Status outcome = stepped ? ok_status() : Status(std::move(stepped).take_error());
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  return outcome;
}

Result<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  SqliteDatabase database(db);
  if (code != SQLITE_OK) {
    return Error{db != nullptr ? database.error_message() : std::string(sqlite3_errstr(code))};
  }
  return database;
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

std::string SqliteDatabase::error_message() const { return sqlite3_errmsg(db_); }

Status SqliteDatabase::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return Error{error_message()};
  return ok_status();
}

Status SqliteDatabase::execute_batch(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return ok_status();
  std::string text = message != nullptr ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  return Error{std::move(text)};
}

Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int code =
      sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement);
    return Error{error_message()};
  }
  return SqliteStatement(db_, statement);
}

Status SqliteDatabase::close() {
  if (db_ == nullptr) return ok_status();
  if (sqlite3_close(db_) != SQLITE_OK) return Error{error_message()};
  db_ = nullptr;
  return ok_status();
}

}  // namespace tovimera
