// The market task manager's own names for apps: the ids a page request may
// use, and the names the manager's records carry. The bundle steps normalise
// ids again with the catalogue's rule; this table is stricter ("claude" and
// "hermes" are not accepted here).
#ifndef TOVIMERA_MARKET_MARKET_TASK_APPS_H_
#define TOVIMERA_MARKET_MARKET_TASK_APPS_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The id trimmed of Unicode white space and ASCII-lower-cased, then looked up
// exactly: "codex", "openclaw", "dravik", "claudecode" / "claude_code" /
// "claude-code", "hermesagent" / "hermes_agent" / "hermes-agent". Anything
// else fails with "unknown market app: <trimmed lower-cased id>"
// (kInvalidInput).
[[nodiscard]] Result<std::string> market_task_app_id(std::string_view requested);

// "Codex 桌面端", "OpenClaw", "Claude Code", "Hermes Agent", "Dravik" for
// the five ids, "未知应用" for any other text. The queued, uninstall, failed
// and download-progress records carry it; the other records of an install
// carry the catalogue's name, which differs only for Codex ("Codex").
std::string market_app_display_name(std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_TASK_APPS_H_
