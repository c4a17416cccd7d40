// Summarises the local Codex history for the status page: the provider that
// `config.toml` selects and the ones it defines, the session files under
// `sessions` and `archived_sessions` with their size, and the provider each
// session was recorded with. Only reads; never fails: every problem becomes
// a text in the result's `errors`.
#ifndef TOVIMERA_CODEX_CODEX_HISTORY_H_
#define TOVIMERA_CODEX_CODEX_HISTORY_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codex/codex_history_status.h"

namespace tovimera {

// The running tallies one folder scan adds to. The file counter belongs to
// the folder being scanned (active or archived); the rest is shared.
struct SessionScanTally {
  std::uint64_t& files;
  std::uint64_t& bytes;
  std::vector<std::string>& errors;
  std::set<std::string>& seen_providers;
  std::map<std::string, std::uint64_t>& provider_counts;
};

// Scans the Codex home the system works on (resolve_codex_home).
CodexHistoryStatus scan_codex_history();

CodexHistoryStatus scan_codex_home(const std::filesystem::path& codex_home);

// Adds the folder's session files (*.jsonl, any depth, links followed) to the
// tallies. A folder already being scanned higher up is not entered again, so
// a link back to an ancestor ends.
void scan_session_dir(const std::filesystem::path& folder, SessionScanTally& tally);

std::set<std::string> sorted_unique_providers(const std::vector<std::string>& providers);

// The provider the first `model_provider = ...` line of `config.toml` names.
std::optional<std::string> config_current_provider(std::string_view config_text);

// The names of the `[model_providers.<name>]` headers, in byte order.
std::vector<std::string> config_defined_providers(std::string_view config_text);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_HISTORY_H_
