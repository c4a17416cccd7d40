/*
 * Writes a managed cc-switch home (database, settings.json, config.json) for a profile, then tries
 * to bring the user's default cc-switch home in line. Failures in the managed home are returned as
 * errors. The default-home step is skipped by an environment flag or when no user home is found.
 * The same path as the managed home counts as done. A database that exists but lacks the managed
 * marker only gets the provider added, with its failures kept as text rather than returned.
 * Otherwise the default home is taken over unless its JSON files look like the user's. The
 * result's flags and default_bridge_skipped text show which branch ran.
 */
#include "codex/cc_switch_bridge.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "codex/cc_switch_database.h"
#include "codex/cc_switch_documents.h"
#include "codex/codex_documents.h"
#include "codex/codex_homes.h"
#include "codex/sqlite_database.h"
#include "common/env.h"
#include "common/json_text.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsFileName = "settings.json";
constexpr const char* kConfigFileName = "config.json";

constexpr const char* kSwitchedOffText = "disabled by TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE";
constexpr const char* kNoUserHomeText = "user home not found";
constexpr const char* kPersonalFilesText = "existing cc-switch config is not managed by TOVIMERA";
constexpr const char* kMergedSelectedText =
    "existing cc-switch.db found; added tovimera provider and selected it because no current "
    "Codex provider was active";
constexpr const char* kMergedKeptText =
    "existing cc-switch.db found; added tovimera provider without switching the user's current "
    "Codex provider";
constexpr const char* kMergeFailedPrefix =
    "existing cc-switch.db found; personal cc-switch data left untouched: ";
constexpr const char* kDatabaseMissingText = "default cc-switch database is missing";

struct Documents {
  Json settings;
  Json config;
};

// settings.json holds no secret; config.json holds the session token.
Status write_documents(const fs::path& home, const Documents& documents) {
  // Settings are written first; if that fails, config.json is left as it was.
  if (Status s = write_json_pretty_atomically(home / kSettingsFileName, documents.settings); !s) {
    return s;
  }
  return write_json_pretty_atomically(home / kConfigFileName, documents.config, kSecretFileMode);
}

// Only the `managed_by` settings row, which the system writes into its own
// databases alone, makes a database ours: a provider note can reach a user's
// database with a copied provider. Read-only: this check must never create
// or change the user's file. Every failure counts as personal.
bool database_is_managed(const fs::path& database) {
  Result<SqliteDatabase> db =
      SqliteDatabase::open(database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                           kCcSwitchDatabaseName);
  // A 5000 ms busy timeout waits out another writer's lock instead of calling the database
  // personal at once.
  if (!db || !db->set_busy_timeout(5000)) return false;
  Result<SqliteStatement> query =
      db->prepare("SELECT value FROM settings WHERE key = 'managed_by' LIMIT 1");
  if (!query) return false;
  Result<bool> row = query->step();
  // It must have a row, and its text must equal "tovimera" exactly; a NULL value or any other text
  // counts as personal.
  return row && *row && query->column_text(0) == std::optional<std::string>("tovimera");
}

// Null for a non-object or a missing key, so chained lookups stop at the first gap.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() ? &*found : nullptr;
}

bool is_string_equal(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool is_string_containing(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() &&
         value->get_ref<const std::string&>().find(text) != std::string::npos;
}

bool settings_file_is_ours(const std::optional<std::string>& text) {
  // An absent file counts as ours since there is nothing of the user's to overwrite; an unparsable
  // one counts as the user's.
  if (!text) return true;
  Result<Json> settings = parse_json_text(*text);
  if (!settings) return false;
  if (is_string_equal(member(*settings, "managedBy"), "tovimera")) return true;
  const Json* current = member(*settings, "currentProviderCodex");
  // The snake_case key is read only when the camelCase key is absent; a camelCase value other than
  // "tovimera" decides alone.
  if (current == nullptr) current = member(*settings, "current_provider_codex");
  return is_string_equal(current, "tovimera");
}

bool config_file_is_ours(const std::optional<std::string>& text) {
  if (!text) return true;
  Result<Json> config = parse_json_text(*text);
  if (!config) return false;
  const Json* codex = member(*config, "codex");
  // Ours only when codex.current is "tovimera" and the provider entry exists with either a note
  // containing the marker or a settingsConfig.config TOML carrying it.
  if (codex == nullptr || !is_string_equal(member(*codex, "current"), "tovimera")) return false;
  const Json* providers = member(*codex, "providers");
  const Json* provider = providers ? member(*providers, kCodexProviderId) : nullptr;
  if (provider == nullptr) return false;
  if (is_string_containing(member(*provider, "notes"), "Managed by TOVIMERA")) return true;
  const Json* settings_config = member(*provider, "settingsConfig");
  const Json* config_text = settings_config ? member(*settings_config, "config") : nullptr;
  return config_text != nullptr && config_text->is_string() &&
         config_toml_has_managed_marker(config_text->get_ref<const std::string&>());
}

// Whether the database found at first is still a file: a folder, or a name
// gone since, is a missing database. A FIFO, device or socket goes on to the
// write, whose opener refuses it at once with an error naming the path.
bool database_still_a_file(const fs::path& database) {
  std::error_code error;
  // fs::status follows symlinks, so a link to a regular file passes; any error counts as missing.
  const fs::file_status status = fs::status(database, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// The default home when the database there is not ours: add the provider
// without taking over the user's choice. Never an error for the bridge.
void merge_into_personal_database(const fs::path& default_home, const Documents& documents,
                                  CcSwitchBridgeResult& result) {
  // Passing false asks the writer to add the provider without selecting it.
  Result<CcSwitchDatabaseOutcome> merged =
      database_still_a_file(default_home / kCcSwitchDatabaseFileName)
          ? write_cc_switch_database(default_home, documents.settings, documents.config, false)
          : Result<CcSwitchDatabaseOutcome>(Error{kDatabaseMissingText});
  if (!merged) {
    // The error text is appended to the prefix and the bridge still succeeds.
    result.default_bridge_skipped = kMergeFailedPrefix + merged.error();
    return;
  }
  result.default_database_written = true;
  result.default_provider_merged = true;
  result.default_current_preserved = merged->current_preserved;
  result.default_bridge_skipped =
      merged->current_preserved ? kMergedKeptText : kMergedSelectedText;
}

// The default home when its database is absent or ours: take it over, unless
// a JSON file there is the user's.
Status take_over_default_home(const fs::path& default_home, const Documents& documents,
                              CcSwitchBridgeResult& result) {
  Result<std::optional<std::string>> settings = read_optional_text(default_home / kSettingsFileName);
  if (!settings) return std::move(settings).take_error();
  Result<std::optional<std::string>> config = read_optional_text(default_home / kConfigFileName);
  if (!config) return std::move(config).take_error();
  // Either file judged the user's stops the whole takeover: nothing is written in the default home
  // and the call still succeeds.
  if (!settings_file_is_ours(*settings) || !config_file_is_ours(*config)) {
    result.default_bridge_skipped = kPersonalFilesText;
    return ok_status();
  }
  // Here the JSON files go before the database, which is written with true so the provider is
  // selected.
  if (Status written = write_documents(default_home, documents); !written) return written;
  Result<CcSwitchDatabaseOutcome> database =
      write_cc_switch_database(default_home, documents.settings, documents.config, true);
  if (!database) return std::move(database).take_error();
  result.default_bridge_written = true;
  result.default_database_written = true;
  result.default_provider_merged = true;
  return ok_status();
}

}  // namespace

fs::path managed_cc_switch_home() {
  // When the variable is set, its value is used as the home.
  if (auto configured = raw_env("TOVIMERA_CCSWITCH_HOME")) return *configured;
  return local_tovimera_dir_or_data_dir() / ".cc-switch";
}

Result<CcSwitchBridgeResult> bridge_cc_switch(const fs::path& codex_home, std::string_view plan,
                                              std::string_view model, std::string_view base_url,
                                              std::string_view token) {
  const fs::path home = managed_cc_switch_home();
  const Documents documents{build_cc_switch_settings_json(codex_home),
                            build_cc_switch_config_json(plan, model, base_url, token)};

  // For the managed home the database is written before the JSON files; a database failure leaves
  // both files unwritten.
  Result<CcSwitchDatabaseOutcome> managed =
      write_cc_switch_database(home, documents.settings, documents.config, true);
  if (!managed) return std::move(managed).take_error();
  if (Status written = write_documents(home, documents); !written) {
    return std::move(written).take_error();
  }

  CcSwitchBridgeResult result;
  result.home = home;
  result.settings_path = home / kSettingsFileName;
  result.config_path = home / kConfigFileName;
  result.database_path = managed->database_path;
  result.database_written = true;

  if (env_flag_truthy("TOVIMERA_SKIP_DEFAULT_CCSWITCH_BRIDGE")) {
    result.default_bridge_skipped = kSwitchedOffText;
    return result;
  }
  const std::vector<fs::path> candidates = user_home_candidates();
  if (candidates.empty()) {
    result.default_bridge_skipped = kNoUserHomeText;
    return result;
  }
  const fs::path default_home = candidates.front() / ".cc-switch";
  result.default_home = default_home;
  // Paths are compared after normalizing. When they match, the managed writes above already cover
  // the default home, so nothing is written twice.
  if (normalize_path_for_compare(default_home) == normalize_path_for_compare(home)) {
    result.default_bridge_written = true;
    result.default_database_path = managed->database_path;
    result.default_database_written = true;
    result.default_provider_merged = true;
    return result;
  }

  const fs::path database = default_home / kCcSwitchDatabaseFileName;
  result.default_database_path = database;
  struct stat info {};
  // ::stat follows symlinks, and any failure, such as a missing file, sends control to the
  // takeover path. A file that exists but cannot be opened read-only counts as personal and is
  // only merged into.
  const bool database_exists = ::stat(database.c_str(), &info) == 0;
  if (database_exists && !database_is_managed(database)) {
    merge_into_personal_database(default_home, documents, result);
    return result;
  }
  if (Status taken = take_over_default_home(default_home, documents, result); !taken) {
    return std::move(taken).take_error();
  }
  return result;
}

}  // namespace tovimera
