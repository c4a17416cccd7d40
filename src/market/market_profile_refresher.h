// After an install or update, a market task asks for the app's managed
// profile to be written for the signed-in account. The writes belong to the
// orchestrator, which sits above the market: the market owns this interface
// and the orchestrator implements it. A task holds one for the whole of its
// worker thread and calls it without holding any lock of its own.
#ifndef TOVIMERA_MARKET_MARKET_PROFILE_REFRESHER_H_
#define TOVIMERA_MARKET_MARKET_PROFILE_REFRESHER_H_

#include <optional>
#include <string>
#include <string_view>

#include "codex/switch_core_result.h"
#include "common/result.h"
#include "profiles/market_profile_records.h"
#include "profiles/openclaw_profile_records.h"

namespace tovimera {

// Each writes the managed profile of the signed-in account. Errors: "please
// login first" while nobody is signed in, "orchestrator lock poisoned", or
// the failure of the write. Called from worker threads.
class MarketProfileRefresher {
 public:
  virtual ~MarketProfileRefresher() = default;

  virtual Result<SwitchCoreResult> apply_current_codex_profile() = 0;
  virtual Result<OpenClawProfileApplyResult> apply_current_openclaw_profile() = 0;
  // For "claude_code", "hermes_agent" and "dravik".
  virtual Result<MarketProfileApplyResult> apply_current_market_profile(
      std::string_view app_id) = 0;
};

// The line a finished install shows about the profile: written (with the
// model), waiting for a sign-in, or failed (with the error). None without a
// refresher or for an app without a managed profile. A failed write never
// fails the task.
std::optional<std::string> refresh_profile_after_install(MarketProfileRefresher* refresher,
                                                         std::string_view app_id);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_PROFILE_REFRESHER_H_
