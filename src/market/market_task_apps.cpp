/*
 * Two fixed tables do the work. The first maps each accepted request spelling to a canonical id.
 * The second maps canonical ids to display names. The id that market_task_app_id returns is the
 * key the name lookup expects.
 */
#include "market/market_task_apps.h"

#include <array>
#include <utility>

#include "common/ascii_case.h"
#include "common/text.h"

namespace tovimera {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kAcceptedIds = {{
    {"codex", "codex"},
    {"openclaw", "openclaw"},
    {"dravik", "dravik"},
    {"claudecode", "claude_code"},
    {"claude_code", "claude_code"},
    {"claude-code", "claude_code"},
    {"hermesagent", "hermes_agent"},
    {"hermes_agent", "hermes_agent"},
    {"hermes-agent", "hermes_agent"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kDisplayNames = {{
    {"codex", "Codex 桌面端"},
    {"openclaw", "OpenClaw"},
    {"claude_code", "Claude Code"},
    {"hermes_agent", "Hermes Agent"},
    {"dravik", "Dravik"},
}};

}  // namespace

Result<std::string> market_task_app_id(std::string_view requested) {
  // For example, "  Claude-Code " becomes "claude-code", which the table maps to "claude_code".
  const std::string lowered = ascii_lowercase(trim_white_space(requested));
  for (const auto& [accepted, app_id] : kAcceptedIds) {
    if (lowered == accepted) return std::string(app_id);
  }
  // The error quotes the normalised text, not the raw request.
  return Error{ErrorCode::kInvalidInput, "unknown market app: " + lowered};
}

std::string market_app_display_name(std::string_view app_id) {
  for (const auto& [id, name] : kDisplayNames) {
    if (app_id == id) return std::string(name);
  }
  // An unknown id never fails here; it gets the fallback name.
  return "未知应用";
}

}  // namespace tovimera
