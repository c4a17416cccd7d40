// A summary of the local Codex history for the status page: the provider the
// configuration selects and the ones it defines, the session files and their
// size, the provider each session was recorded with, and the read problems
// met on the way.
#ifndef TOVIMERA_CODEX_CODEX_HISTORY_STATUS_H_
#define TOVIMERA_CODEX_CODEX_HISTORY_STATUS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

struct CodexHistoryStatus {
  std::string codex_home;
  std::optional<std::string> current_provider;
  std::vector<std::string> defined_providers;
  std::vector<std::string> missing_history_providers;
  std::uint64_t session_index_entries = 0;
  std::uint64_t active_session_files = 0;
  std::uint64_t archived_session_files = 0;
  std::uint64_t total_jsonl_files = 0;
  std::uint64_t total_bytes = 0;
  // std::string orders its keys by bytes, the order the JSON object needs.
  std::map<std::string, std::uint64_t> provider_counts;
  std::vector<std::string> errors;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_HISTORY_STATUS_H_
