// The history scan's steps, open to its tests: the folder walk with its
// tallies and the two readings of `config.toml`.
#ifndef TOVIMERA_CODEX_CODEX_HISTORY_INTERNAL_H_
#define TOVIMERA_CODEX_CODEX_HISTORY_INTERNAL_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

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

// Adds the folder's session files (*.jsonl, any depth, links followed) to the
// tallies. A folder already being scanned higher up is not entered again, so
// a link back to an ancestor ends.
void scan_session_dir(const std::filesystem::path& folder, SessionScanTally& tally);

std::set<std::string> sorted_unique_providers(const std::vector<std::string>& providers);

// The provider a session file was recorded with, from its first line (without
// the line end): model_provider of the payload when the line's type is
// session_meta, else "". A line that is not one JSON value gives the JSON
// reader's description of the fault.
Result<std::string> session_line_provider(std::string_view first_line);

// The provider the first `model_provider = ...` line of `config.toml` names.
std::optional<std::string> config_current_provider(std::string_view config_text);

// The names of the `[model_providers.<name>]` headers, in byte order.
std::vector<std::string> config_defined_providers(std::string_view config_text);

}  // namespace tovimera

#endif  // TOVIMERA_CODEX_CODEX_HISTORY_INTERNAL_H_
