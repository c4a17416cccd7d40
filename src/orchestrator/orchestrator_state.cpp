/*
 * Builds the orchestrator state with the log path mirrored into the status as text, and updates
 * its bundle list and account fields in place.
 */
#include "orchestrator/orchestrator_state.h"

#include <utility>

#include "common/paths.h"

namespace tovimera {

OrchestratorState::OrchestratorState(std::filesystem::path log_file)
    : log_path(std::move(log_file)) {
  status.log_path = path_text(log_path);
}

void OrchestratorState::store_bundle_status(std::string_view app_id,
                                            ManagedAppBundleStatus bundle) {
  // The OpenClaw bundle is the start command's to record.
  if (app_id == "openclaw") return;
  if (app_id == "codex") {
    status.codex_bundle = std::move(bundle);
    return;
  }
  // Matched by the bundle's own app id, not by the `app_id` argument; only the first match is
  // replaced.
  for (ManagedAppBundleStatus& stored : status.market_bundles) {
    if (stored.app_id == bundle.app_id) {
      stored = std::move(bundle);
      return;
    }
  }
  status.market_bundles.push_back(std::move(bundle));
}

void OrchestratorState::apply_account_session(AccountSession answer) {
  status.authenticated = true;
  status.active_profile = answer.plan;
  status.quota_remaining = answer.quota_remaining;
  // Built from `answer` before it is moved into `session`.
  status.account = AccountRuntimeStatus::from_session(answer);
  session = std::move(answer);
}

}  // namespace tovimera
