// The orchestrator's reading of an app id as the page sends it. The market
// and the profile writers each keep their own rule; this one decides which
// app a custom profile, an install or a launch is for.
#ifndef TOVIMERA_ORCHESTRATOR_MARKET_APP_ID_H_
#define TOVIMERA_ORCHESTRATOR_MARKET_APP_ID_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Trimmed, ASCII lowered, every "-" as "_", then one of "codex",
// "openclaw", "claude_code", "hermes_agent" or "dravik" from its accepted
// spellings (open_claw, claude, claudecode, hermes, hermesagent, dravik_ai).
// Error: "unsupported market app: " + the text after that first step.
[[nodiscard]] Result<std::string> normalize_market_app_id(std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_MARKET_APP_ID_H_
