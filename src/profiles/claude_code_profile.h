// Claude Code's provider profile: the environment entries and top-level
// members of its `settings.json` that point it at the gateway (managed) or
// at the user's own API (custom). Both writes merge into the user's file:
// every member they do not own stays as it was, in its place, numbers in
// the very text the user wrote. Each version neither of them wrote is kept
// beside the file before they replace it.
#ifndef TOVIMERA_PROFILES_CLAUDE_CODE_PROFILE_H_
#define TOVIMERA_PROFILES_CLAUDE_CODE_PROFILE_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "profiles/market_profile_records.h"

namespace tovimera {

// TOVIMERA_CLAUDE_CODE_HOME verbatim when set, else <home>/.claude.
std::filesystem::path claude_code_home();

// The token arrives trimmed and non-blank. Errors: "unsupported profile",
// the JSON object reader's texts, "<path> env must be a JSON object", or the
// file writer's text; the file is untouched by every one of them.
Result<MarketProfileApplyResult> write_managed_claude_code_profile(std::string_view plan,
                                                                   std::string_view session_token);

// The arguments arrive validated and normalised by the market dispatch.
Result<MarketCustomProfileApplyResult> write_custom_claude_code_profile(
    std::string_view provider_id, std::string_view model, std::string_view base_url,
    std::string_view api_key);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_CLAUDE_CODE_PROFILE_H_
