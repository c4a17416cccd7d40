/*
 * Writes the managed Codex provider into a CC Switch SQLite database. write_cc_switch_database
 * creates the home folder and opens the file through open_database, which settles the file's mode
 * first. For an unforced write it wraps write_managed_provider in BEGIN IMMEDIATE, then COMMIT or
 * ROLLBACK. write_managed_provider runs the schema batch and reads the provider and its
 * settingsConfig out of the config document. It asks current_codex_provider whether the provider
 * may become current, then writes the provider row, the is_current flags and the settings rows, in
 * that order. Its bool result comes back inverted as current_preserved.
 */
#include "codex/cc_switch_database.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "codex/cc_switch_documents.h"
#include "codex/codex_documents.h"
#include "codex/sqlite_database.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "common/unix_time.h"

namespace tovimera {
namespace {

// Five seconds of retrying while another connection holds a lock, before a statement fails as
// busy.
constexpr int kBusyTimeoutMs = 5000;

// CC Switch's own tables; CREATE IF NOT EXISTS leaves existing ones alone.
constexpr std::string_view kSchemaTables =
    "\n"
    "CREATE TABLE IF NOT EXISTS providers (\n"
    "    id TEXT NOT NULL,\n"
    "    app_type TEXT NOT NULL,\n"
    "    name TEXT NOT NULL,\n"
    "    settings_config TEXT NOT NULL,\n"
    "    website_url TEXT,\n"
    "    category TEXT,\n"
    "    created_at INTEGER,\n"
    "    sort_index INTEGER,\n"
    "    notes TEXT,\n"
    "    icon TEXT,\n"
    "    icon_color TEXT,\n"
    "    meta TEXT NOT NULL DEFAULT '{}',\n"
    "    is_current BOOLEAN NOT NULL DEFAULT 0,\n"
    "    in_failover_queue BOOLEAN NOT NULL DEFAULT 0,\n"
    "    PRIMARY KEY (id, app_type)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS provider_endpoints (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    provider_id TEXT NOT NULL,\n"
    "    app_type TEXT NOT NULL,\n"
    "    url TEXT NOT NULL,\n"
    "    added_at INTEGER\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "    key TEXT PRIMARY KEY,\n"
    "    value TEXT\n"
    ");\n";

// Only our own databases get their schema version set: a user's CC Switch
// keeps the version its own migrations recorded.
constexpr std::string_view kSchemaVersion = "PRAGMA user_version = 10;\n";

// Checked first: a codex row flagged is_current.
constexpr const char* kCurrentByFlagQuery =
    "SELECT id FROM providers WHERE app_type = 'codex' AND is_current = 1 LIMIT 1";
// Fallback when no row is flagged: the value stored under current_provider_codex.
constexpr const char* kCurrentBySettingQuery =
    "SELECT value FROM settings WHERE key = 'current_provider_codex' LIMIT 1";
// Sets is_current to 1 on the row with id ?1 and to 0 on every other codex row; rows of other app
// types keep their flags.
constexpr const char* kSelectProviderStatement =
    "UPDATE providers SET is_current = CASE WHEN id = ?1 THEN 1 ELSE 0 END WHERE app_type = "
    "'codex'";
// The key is the primary key, so a second write of the same key replaces its value instead of
// adding a row.
constexpr const char* kSettingsRowStatement =
    "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)";
// Replaces any row with the same (id, 'codex') key as a whole, so every column is rewritten each
// time, created_at included; in_failover_queue is always 0.
constexpr const char* kProviderStatement =
    "INSERT OR REPLACE INTO providers (\n"
    "                id, app_type, name, settings_config, website_url, category,\n"
    "                created_at, sort_index, notes, icon, icon_color, meta, is_current, "
    "in_failover_queue\n"
    "            ) VALUES (?1, 'codex', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 0)";

// The database holds the session token: a missing one is created owner-only
// before SQLite opens it (SQLite gives its journal files the database file's
// mode). An existing database of the system's own (`ours`) loses its group
// and other bits; its owner's bits stay, so one made read-only stays so. A
// user's database keeps the mode the user gave it. Only a regular file is
// taken, opened without blocking: a FIFO in its place never hangs the write.
Status prepare_database_file(const std::filesystem::path& path, bool ours) {
  // A missing file is created with kSecretFileMode; anything other than a regular file in its
  // place makes this fail.
  Result<UniqueFd> fd = open_or_create_regular_file(path, kSecretFileMode);
  if (!fd) return std::move(fd).take_error();
  struct stat info {};
  // The stat runs for a user's database too, so a failing fstat fails both kinds of write.
  if (::fstat(fd->get(), &info) != 0) return Error{os_error_text(errno)};
  if (!ours) return ok_status();
  // Keeps only the bits kSecretFileMode allows. With 0600: a 0644 file becomes 0600, while a 0400
  // file stays 0400.
  const mode_t narrowed = info.st_mode & kSecretFileMode;
  // fchmod runs only when the mode actually changes; setuid, setgid and sticky bits count in the
  // comparison and are dropped as well.
  if ((info.st_mode & 07777) != narrowed && ::fchmod(fd->get(), narrowed) != 0) {
    return Error{os_error_text(errno)};
  }
  return ok_status();
}

Result<SqliteDatabase> open_database(const std::filesystem::path& path, bool ours) {
  // The file is prepared before SQLite opens it, so the mode is settled before any journal file
  // appears; the failure is reported with the database name and path.
  if (Status prepared = prepare_database_file(path, ours); !prepared) {
    return database_open_error(kCcSwitchDatabaseName, path, std::move(prepared).take_error());
  }
  // One thread uses the connection, so the library's own mutex is not needed.
  Result<SqliteDatabase> db = SqliteDatabase::open(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
      kCcSwitchDatabaseName);
  if (!db) return std::move(db).take_error();
  // Without a busy timeout, a lock held briefly by another connection would fail the first
  // statement at once.
  if (Status timeout = db->set_busy_timeout(kBusyTimeoutMs); !timeout) {
    return database_open_error(kCcSwitchDatabaseName, path, std::move(timeout).take_error());
  }
  return db;
}

// The first row's first column when it is text. A failing query yields
// nothing: the lookups it serves treat that as "no current provider".
std::optional<std::string> first_text(SqliteDatabase& db, const char* query) {
  // A query that fails to prepare or step, or that finds no row, yields nullopt.
  Result<SqliteStatement> statement = db.prepare(query);
  if (!statement) return std::nullopt;
  Result<bool> row = statement->step();
  if (!row || !*row) return std::nullopt;
  return statement->column_text(0);
}

std::optional<std::string> current_codex_provider(SqliteDatabase& db) {
  // A flagged row wins even if its id is empty; only the setting is checked for content.
  if (std::optional<std::string> flagged = first_text(db, kCurrentByFlagQuery)) return flagged;
  std::optional<std::string> setting = first_text(db, kCurrentBySettingQuery);
  // A blank setting counts as none. Example: no flagged row and a setting of "  " gives nullopt,
  // so the managed provider gets selected.
  if (setting && !trim_white_space(*setting).empty()) return setting;
  return std::nullopt;
}

std::string string_member_or(const Json& object, const char* key, const char* fallback) {
  const auto member = object.find(key);
  // A missing member or a non-string one gives the fallback; for example, a numeric "name" falls
  // back to kCcSwitchProviderName.
  if (member != object.end() && member->is_string()) return member->get<std::string>();
  return fallback;
}

Result<std::string> compact_json_text(const Json& value) {
  try {
    // Indent -1 gives one line with no added spaces, and non-ASCII stays unescaped. Strict mode
    // throws on invalid UTF-8 in a string, and the catch turns that into an Error.
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& error) {
    return Error{error.what()};
  }
}

const Json* member_object(const Json& object, const char* key) {
  // Null when the value is not an object or lacks the key; the member found may be of any type.
  if (!object.is_object()) return nullptr;
  const auto member = object.find(key);
  return member != object.end() ? &*member : nullptr;
}

// The Codex folder: codexConfigDir, or codex_config_dir when that key is
// missing; nothing when the key found is not a string.
std::optional<std::string> codex_folder(const Json& settings_document) {
  const Json* folder = member_object(settings_document, "codexConfigDir");
  // The snake_case key is consulted only when the camelCase key is absent, not when it is present
  // with a non-string value.
  if (folder == nullptr) folder = member_object(settings_document, "codex_config_dir");
  if (folder == nullptr || !folder->is_string()) return std::nullopt;
  return folder->get<std::string>();
}

Status write_provider_row(SqliteDatabase& db, const Json& provider,
                          const std::string& settings_config, const std::string& meta,
                          bool selected) {
  Result<SqliteStatement> statement = db.prepare(kProviderStatement);
  if (!statement) return std::move(statement).take_error();
  // Each default equals what managed_provider writes, so a document missing these members still
  // yields a full row.
  const std::string name = string_member_or(provider, "name", kCcSwitchProviderName);
  const std::string category = string_member_or(provider, "category", "custom");
  const std::string notes = string_member_or(provider, "notes", kCcSwitchProviderNotes);
  const std::string icon = string_member_or(provider, "icon", "openai");
  const std::string icon_color = string_member_or(provider, "iconColor", "#1677ff");
  // Every bind call runs while the initializer list is built, before the loop looks at any result.
  // The loop then returns the first failure in column order.
  for (Status bound : {statement->bind_text(1, kCodexProviderId), statement->bind_text(2, name),
                       statement->bind_text(3, settings_config),
                       statement->bind_text(4, build_settings::kWebsiteUrl),
                       statement->bind_text(5, category),
                       statement->bind_int64(6, static_cast<std::int64_t>(unix_time_millis())),
                       statement->bind_int64(7, 0), statement->bind_text(8, notes),
                       statement->bind_text(9, icon), statement->bind_text(10, icon_color),
                       statement->bind_text(11, meta), statement->bind_int64(12, selected ? 1 : 0)}) {
    if (!bound) return bound;
  }
  // sort_index is always 0, and created_at is the write time in milliseconds.
  return statement->run();
}

Status select_managed_provider(SqliteDatabase& db) {
  Result<SqliteStatement> statement = db.prepare(kSelectProviderStatement);
  if (!statement) return std::move(statement).take_error();
  // The provider row is written before this, so the row flagged here exists.
  if (Status bound = statement->bind_text(1, kCodexProviderId); !bound) return bound;
  return statement->run();
}

// key and failure point at string literals; value is owned, since it may be a copy of the folder
// from the document.
struct SettingsRow {
  const char* key;
  std::string value;
  const char* failure;  // the error text's prefix
};

// The settings rows in the order they are written.
std::vector<SettingsRow> settings_rows(const Json& settings_document, bool force, bool selected) {
  std::vector<SettingsRow> rows;
  // Only a forced, system-owned database is marked as managed.
  if (force) rows.push_back({"managed_by", "tovimera", "failed to write cc-switch managed marker"});
  // Written in every case, so a database whose user keeps their own provider still records that
  // this one is there.
  rows.push_back(
      {"tovimera_provider_available", "1", "failed to write cc-switch availability marker"});
  // When the user's provider stays current, their current_provider_codex row is left untouched.
  if (selected) {
    rows.push_back({"current_provider_codex", kCodexProviderId,
                    "failed to write cc-switch current setting"});
  }
  if (const std::optional<std::string> folder = codex_folder(settings_document)) {
    // The user's codex_config_dir is replaced only together with the selection; the tovimera_ copy
    // is always written. Example: unforced, not selected, folder present gives two rows
    // (availability, tovimera_codex_config_dir); forced with a folder gives five.
    if (selected) {
      rows.push_back(
          {"codex_config_dir", *folder, "failed to write cc-switch codex dir setting"});
    }
    rows.push_back({"tovimera_codex_config_dir", *folder,
                    "failed to write cc-switch tovimera codex dir setting"});
  }
  return rows;
}

Status write_settings_rows(SqliteDatabase& db, const std::vector<SettingsRow>& rows) {
  // One prepared statement serves every row. A prepare failure is reported under the first row's
  // failure text; managed_by or availability is always present, so there is a first row.
  Result<SqliteStatement> statement = db.prepare(kSettingsRowStatement);
  for (const SettingsRow& row : rows) {
    const auto failed = [&](const std::string& reason) {
      return Error{std::string(row.failure) + ": " + reason};
    };
    if (!statement) return failed(statement.error());
    if (Status bound = statement->bind_text(1, row.key); !bound) return failed(bound.error());
    if (Status bound = statement->bind_text(2, row.value); !bound) return failed(bound.error());
    // Rows stop at the first failure; earlier rows stay written unless the caller's transaction
    // rolls back.
    if (Status written = statement->run(); !written) return failed(written.error());
  }
  return ok_status();
}

// Everything after opening: schema, provider row, current choice, settings.
Result<bool> write_managed_provider(SqliteDatabase& db, const Json& settings_document,
                                    const Json& config_document, bool force) {
  std::string schema(kSchemaTables);
  // Only the forced write sets user_version; a user's database keeps its own.
  if (force) schema += kSchemaVersion;
  if (Status created = db.execute_batch(schema.c_str()); !created) {
    return Error{"failed to create cc-switch schema: " + created.error()};
  }

  // Walks codex, then providers, then the provider id; a missing step anywhere gives the same
  // error.
  const Json* codex = member_object(config_document, "codex");
  const Json* providers = codex ? member_object(*codex, "providers") : nullptr;
  const Json* provider = providers ? member_object(*providers, kCodexProviderId) : nullptr;
  if (provider == nullptr) return Error{"cc-switch config missing tovimera provider"};
  const Json* settings_config = member_object(*provider, "settingsConfig");
  if (settings_config == nullptr) return Error{"cc-switch provider missing settingsConfig"};

  // settingsConfig and meta are stored as compact JSON text in their columns.
  Result<std::string> settings_config_text = compact_json_text(*settings_config);
  if (!settings_config_text) return std::move(settings_config_text).take_error();
  const Json* meta = member_object(*provider, "meta");
  // A missing meta is stored as {}, the same as the column default.
  Result<std::string> meta_text = compact_json_text(meta ? *meta : Json::object());
  if (!meta_text) return std::move(meta_text).take_error();

  // Read after the schema is created, so a new database has no flagged row and no setting, and the
  // provider becomes current.
  const std::optional<std::string> current = current_codex_provider(db);
  // Example: unforced with "other" flagged gives false, so the row gets is_current 0 and the
  // user's choice stays. Unforced with "tovimera" already current gives true; forced always gives
  // true.
  const bool selected = force || !current || *current == kCodexProviderId;

  if (Status row = write_provider_row(db, *provider, *settings_config_text, *meta_text, selected);
      !row) {
    return Error{"failed to write cc-switch provider: " + row.error()};
  }
  if (selected) {
    if (Status chosen = select_managed_provider(db); !chosen) {
      return Error{"failed to set cc-switch current provider: " + chosen.error()};
    }
  }

  if (Status written = write_settings_rows(db, settings_rows(settings_document, force, selected));
      !written) {
    return std::move(written).take_error();
  }
  // The caller turns this into current_preserved = !selected.
  return selected;
}

}  // namespace

std::string cc_switch_schema_batch(bool set_version) {
  // The same text write_managed_provider runs, offered to callers outside this file.
  std::string batch(kSchemaTables);
  if (set_version) batch += kSchemaVersion;
  return batch;
}

Result<CcSwitchDatabaseOutcome> write_cc_switch_database(const std::filesystem::path& home,
                                                         const Json& settings_document,
                                                         const Json& config_document, bool force) {
  // An empty home is the working folder, which exists: there is nothing to
  // create (and create_directories refuses the empty path).
  if (!home.empty()) {
    std::error_code created;
    // An existing folder is not an error here; only a failed creation sets the code.
    std::filesystem::create_directories(home, created);
    if (created) return Error{io_error_text(created)};
  }

  const std::filesystem::path database_path = home / kCcSwitchDatabaseFileName;
  // force doubles as "ours": the forced home belongs to the system, so its file mode is narrowed.
  Result<SqliteDatabase> db = open_database(database_path, force);
  if (!db) return std::move(db).take_error();

  // A user's database changes as a whole or not at all.
  if (!force) {
    // IMMEDIATE takes the write lock at once, so no other writer can change the current provider
    // between the read and the writes; waiting for it falls under the busy timeout.
    if (Status begun = db->execute_batch("BEGIN IMMEDIATE"); !begun) {
      return Error{"failed to begin cc-switch transaction: " + begun.error()};
    }
  }
  // A forced write runs without an explicit transaction, so each statement commits on its own and
  // a failure can leave earlier steps written.
  Result<bool> selected = write_managed_provider(*db, settings_document, config_document, force);
  if (!force) {
    if (!selected) {
      (void)db->execute_batch("ROLLBACK");
    } else if (Status committed = db->execute_batch("COMMIT"); !committed) {
      (void)db->execute_batch("ROLLBACK");
      return Error{"failed to commit cc-switch changes: " + committed.error()};
    }
  }
  if (!selected) return std::move(selected).take_error();
  // Example: the user's "other" provider kept current gives selected false and current_preserved
  // true.
  return CcSwitchDatabaseOutcome{database_path, !*selected};
}

}  // namespace tovimera
