#include "codex/sqlite_database.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "common/io_error.h"
#include "common/paths.h"
#include "common/regular_file.h"

namespace tovimera {
namespace {

// The last file SQLite could not open on this thread, and why: the library
// itself says only "unable to open database file", naming neither.
struct RefusedOpen {
  std::string path;
  int error = 0;
};
thread_local std::optional<RefusedOpen> last_refused_open;

// The devices SQLite itself opens (for randomness, and to fill a low
// descriptor slot); nothing else the library opens is a device.
bool is_sqlite_device(const char* path) {
  return std::strcmp(path, "/dev/urandom") == 0 || std::strcmp(path, "/dev/null") == 0;
}

// Every file SQLite opens (database, journals, their folder) goes through
// the system's opener: a FIFO, device or socket in a database's or a
// journal's place is refused at once instead of blocking the open.
int open_for_sqlite(const char* path, int flags, int mode) {
  if (is_sqlite_device(path)) return ::open(path, flags, static_cast<mode_t>(mode));
  const int fd = open_regular_file_or_folder(path, flags, static_cast<mode_t>(mode));
  if (fd < 0) {
    const int error = errno;
    last_refused_open = RefusedOpen{path, error};
    errno = error;
  }
  return fd;
}

// Each call into SQLite starts with no refused open, so a refusal that
// SQLite got over earlier never names the file of a later failure.
void forget_refused_open() { last_refused_open.reset(); }

// The open behind SQLite's "unable to open database file" (any
// SQLITE_CANTOPEN result), when this thread's last call had one refused.
std::optional<RefusedOpen> refused_open_behind(int code) {
  std::optional<RefusedOpen> refused = std::exchange(last_refused_open, std::nullopt);
  if ((code & 0xff) != SQLITE_CANTOPEN) return std::nullopt;
  return refused;
}

// SQLite's failure with `message`; a file it could not open (a journal at
// the first write, say) is named with the operating system's words.
Error sqlite_error(int code, std::string message) {
  if (std::optional<RefusedOpen> refused = refused_open_behind(code)) {
    Error reason = os_error(refused->error);
    return Error{reason.code,
                 "failed to open " + path_text(refused->path) + ": " + std::move(reason.text)};
  }
  return Error{std::move(message)};
}

// SQLite's unix VFS takes its open system call from the application; the
// table is shared by all its unix VFSes, so one replacement covers them.
void route_sqlite_opens_through_opener() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr) return;
    vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_for_sqlite));
  });
}

// The opener's answer for the database file itself, with the operating
// system's words where SQLite would only say "unable to open database file".
// A missing file is left to SQLite (created or refused by the flags).
Status check_database_file(const std::filesystem::path& path) {
  Result<UniqueFd> file = open_regular_file(path);
  if (file || file.error_code() == ErrorCode::kNotFound) return ok_status();
  return std::move(file).take_error();
}

}  // namespace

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
  return sqlite_error(code, sqlite3_errmsg(db_));
}

Status SqliteStatement::bind_text(int index, std::string_view value) {
  return check(sqlite3_bind_text(statement_, index, value.data(),
                                 static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

Status SqliteStatement::bind_int64(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(statement_, index, value));
}

Result<bool> SqliteStatement::step() {
  forget_refused_open();
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return sqlite_error(code, sqlite3_errmsg(db_));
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

Result<SqliteDatabase> SqliteDatabase::open(const std::filesystem::path& path, int flags,
                                             std::string_view name) {
  route_sqlite_opens_through_opener();
  if (Status checked = check_database_file(path); !checked) {
    return database_open_error(name, path, std::move(checked).take_error());
  }
  forget_refused_open();
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  SqliteDatabase database(db);
  if (code == SQLITE_OK) return database;
  // The open names the database itself; SQLite opens no other file yet.
  if (std::optional<RefusedOpen> refused = refused_open_behind(code)) {
    return database_open_error(name, path, os_error(refused->error));
  }
  return database_open_error(
      name, path, Error{db != nullptr ? database.error_message() : std::string(sqlite3_errstr(code))});
}

Error database_open_error(std::string_view name, const std::filesystem::path& path, Error reason) {
  return Error{reason.code,
               "failed to open " + std::string(name) + " " + path_text(path) + ": " + reason.text};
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
  forget_refused_open();
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code == SQLITE_OK) return ok_status();
  std::string text = message != nullptr ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  return sqlite_error(code, std::move(text));
}

Result<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
  forget_refused_open();
  sqlite3_stmt* statement = nullptr;
  const int code =
      sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement);
    return sqlite_error(code, error_message());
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
