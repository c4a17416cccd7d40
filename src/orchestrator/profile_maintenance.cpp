// The profile maintenance: after a sign-in and whenever the page asks, every
// managed profile already in use is written again for the current account
// and plan. It never creates a profile the user has not chosen: Codex only
// when its home holds a configuration or its bundle is deployed, the other
// tools only when their files carry the managed marker.
#include <array>
#include <filesystem>
#include <string_view>

#include "codex/codex_homes.h"
#include "orchestrator/body_log.h"
#include "orchestrator/orchestrator.h"
#include "profiles/market_profile.h"
#include "profiles/openclaw_profile.h"

namespace tovimera {
namespace {

// The market apps the maintenance visits, in this order.
constexpr std::array<std::string_view, 3> kMaintainedMarketApps = {"claude_code", "hermes_agent",
                                                                   "dravik"};

// Any kind of entry counts, a dangling link included: only its name matters.
bool has_entry(const std::filesystem::path& folder, const char* name) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(folder / name, error));
}

// Codex is in use when its home holds a configuration or an account file,
// else when the status reports its bundle deployed or ready to launch.
Result<bool> codex_in_use(const Orchestrator& orchestrator) {
  const std::filesystem::path codex_home = resolve_codex_home();
  if (has_entry(codex_home, "config.toml") || has_entry(codex_home, "auth.json")) return true;
  Result<RuntimeStatus> status = orchestrator.get_status();
  if (!status) return std::move(status).take_error();
  const std::optional<ManagedAppBundleStatus>& bundle = status->codex_bundle;
  return bundle && (bundle->deployed || bundle->launch_ready);
}

Result<RuntimeStatus> status_copy(const Orchestrator& orchestrator) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return (*state)->status;
}

}  // namespace

Result<RuntimeStatus> Orchestrator::auto_maintain_profiles(std::string_view reason) const {
  if (!is_authenticated()) return status_copy(*this);

  Result<bool> codex = codex_in_use(*this);
  if (!codex) return std::move(codex).take_error();
  if (*codex) {
    Status refreshed = refresh_codex_profile(reason);
    if (!refreshed) return std::move(refreshed).take_error();
  }

  if (openclaw_profile_is_managed()) {
    Result<OpenClawProfileApplyResult> applied = apply_current_openclaw_profile();
    if (!applied) {
      Status logged =
          log_under_lock(*this, "optional openclaw profile auto-maintain skipped: " + applied.error());
      if (!logged) return std::move(logged).take_error();
    }
  }

  for (std::string_view app_id : kMaintainedMarketApps) {
    // A marker that cannot be read leaves the app alone, without a line.
    Result<bool> managed = market_profile_is_managed(app_id);
    if (!managed || !*managed) continue;
    Result<MarketProfileApplyResult> applied = apply_current_market_profile(app_id);
    if (applied) continue;
    Status logged = log_under_lock(*this, "optional market profile auto-maintain skipped app=" +
                                           std::string(app_id) + " error=" + applied.error());
    if (!logged) return std::move(logged).take_error();
  }

  Status history = refresh_codex_history(reason);
  if (!history) return std::move(history).take_error();
  return status_copy(*this);
}

}  // namespace tovimera
