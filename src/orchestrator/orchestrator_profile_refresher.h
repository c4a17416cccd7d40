// The orchestrator's side of the market's profile refresh: a market task
// that finished an install or update writes the app's managed profile
// through a copy of the orchestrator's handles, so the write, its log line
// and the stored OpenClaw profile are the same as from the page.
#ifndef TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_PROFILE_REFRESHER_H_
#define TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_PROFILE_REFRESHER_H_

#include <memory>
#include <string_view>

#include "market/market_profile_refresher.h"
#include "orchestrator/orchestrator.h"

namespace tovimera {

class OrchestratorProfileRefresher final : public MarketProfileRefresher {
 public:
  // Shares `orchestrator`'s state.
  explicit OrchestratorProfileRefresher(Orchestrator orchestrator)
      : orchestrator_(std::move(orchestrator)) {}

  Result<SwitchCoreResult> apply_current_codex_profile() override {
    return orchestrator_.apply_current_codex_profile();
  }
  Result<OpenClawProfileApplyResult> apply_current_openclaw_profile() override {
    return orchestrator_.apply_current_openclaw_profile();
  }
  Result<MarketProfileApplyResult> apply_current_market_profile(std::string_view app_id) override {
    return orchestrator_.apply_current_market_profile(app_id);
  }

 private:
  Orchestrator orchestrator_;
};

// What a market task is handed to write profiles for `orchestrator`'s user.
inline std::shared_ptr<MarketProfileRefresher> market_profile_refresher(
    const Orchestrator& orchestrator) {
  return std::make_shared<OrchestratorProfileRefresher>(orchestrator);
}

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_PROFILE_REFRESHER_H_
