// Summarises the local Codex history for the status page: the provider that
// `config.toml` selects and the ones it defines, the session files under
// `sessions` and `archived_sessions` with their size, and the provider each
// session was recorded with. Only reads; never fails: every problem becomes
// a text in the result's `errors`.
#ifndef TOVIMERA_CODEX_CODEX_HISTORY_H_
#define TOVIMERA_CODEX_CODEX_HISTORY_H_

#include <filesystem>
#include <string>

#include "codex/codex_history_status.h"

namespace tovimera {

// Scans the Codex home the system works on (resolve_codex_home).
CodexHistoryStatus scan_codex_history();

CodexHistoryStatus scan_codex_home(const std::filesystem::path& codex_home);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_HISTORY_H_
