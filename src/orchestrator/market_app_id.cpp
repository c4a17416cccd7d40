/*
 * Maps an app id from the page to one of five app ids through a fixed table of accepted spellings.
 * The id is trimmed, lower-cased and has its hyphens turned to underscores before the lookup.
 */
#include "orchestrator/market_app_id.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/ascii_case.h"
#include "common/text.h"

namespace tovimera {
namespace {

struct Spelling {
  std::string_view accepted;
  std::string_view app_id;
};

// Every accepted key is already in the normalised form, so hyphenated input needs no entry of its
// own.
constexpr std::array<Spelling, 11> kSpellings = {{
    {"codex", "codex"},
    {"openclaw", "openclaw"},
    {"open_claw", "openclaw"},
    {"claude", "claude_code"},
    {"claudecode", "claude_code"},
    {"claude_code", "claude_code"},
    {"hermes", "hermes_agent"},
    {"hermesagent", "hermes_agent"},
    {"hermes_agent", "hermes_agent"},
    {"dravik", "dravik"},
    {"dravik_ai", "dravik"},
}};

}  // namespace

Result<std::string> normalize_market_app_id(std::string_view app_id) {
  std::string key = ascii_lowercase(trim_white_space(app_id));
  // " Claude-Code " becomes "claude_code" here and matches that app's entry.
  std::replace(key.begin(), key.end(), '-', '_');
  for (const Spelling& spelling : kSpellings) {
    if (spelling.accepted == key) return std::string(spelling.app_id);
  }
  // The error quotes the normalised key rather than the raw input.
  return Error{ErrorCode::kInvalidInput, "unsupported market app: " + key};
}

}  // namespace tovimera
