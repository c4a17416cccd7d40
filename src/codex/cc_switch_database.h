// Puts the managed Codex provider into a CC Switch database (`cc-switch.db`):
// the provider row, the current-provider choice and a few settings rows.
// Forced: the database is the system's own, the provider always becomes
// current and the database is marked as managed. Not forced: the database is
// the user's; the provider is added or refreshed but becomes current only
// when no other Codex provider is, and everything is written in one
// transaction so the user's database is never left half-changed.
#ifndef TOVIMERA_CODEX_CC_SWITCH_DATABASE_H_
#define TOVIMERA_CODEX_CC_SWITCH_DATABASE_H_

#include <filesystem>
#include <string>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

inline constexpr const char* kCcSwitchDatabaseFileName = "cc-switch.db";
// How an error calls the database: "failed to open cc-switch database <path>: ...".
inline constexpr const char* kCcSwitchDatabaseName = "cc-switch database";

struct CcSwitchDatabaseOutcome {
  std::filesystem::path database_path;
  // Not forced, and another Codex provider was current and stays current.
  bool current_preserved = false;
};

// The schema batch run on every write; the user version is set only on the
// system's own databases.
std::string cc_switch_schema_batch(bool set_version);

// `settings_document` and `config_document` are the CC Switch settings.json
// and config.json documents; the provider and the Codex folder are read out
// of them. A missing database file is created with mode 0600 (it holds the
// token); a forced write takes group and other bits off an existing one, an
// unforced write leaves the user's mode alone.
Result<CcSwitchDatabaseOutcome> write_cc_switch_database(const std::filesystem::path& home,
                                                         const Json& settings_document,
                                                         const Json& config_document, bool force);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CC_SWITCH_DATABASE_H_
