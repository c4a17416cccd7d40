// The Orchestrator: the long-lived object behind every account, profile,
// install, launch, start, stop and status command. It owns the one runtime
// state (status snapshot, session, tracked services, log path, last bundle
// scan) behind one lock, and the read-only parts the commands share: the
// four managed services, the account gateway and the environment check.
//
// An Orchestrator is a set of shared handles: a copy (a market worker's) is
// the same orchestrator. A command body takes the state through
// `lock_state`, copies what it needs, releases it for slow work (network,
// scans, inspections, writes), takes it again to store and log, and replies
// with a copy. No other lock of the system is taken while it is held, and a
// body never takes it twice. A fault while it is held breaks it for good:
// every later command answers "orchestrator lock poisoned".
#ifndef TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_H_
#define TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_H_

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "account/account_gateway.h"
#include "account/account_session.h"
#include "codex/switch_core_result.h"
#include "common/poisonable_mutex.h"
#include "common/result.h"
#include "market/bundle_digest_cache.h"
#include "orchestrator/environment_guard.h"
#include "orchestrator/managed_service_spec.h"
#include "orchestrator/orchestrator_state.h"
#include "orchestrator/runtime_status.h"
#include "orchestrator/service_launch.h"
#include "orchestrator/wall_clock.h"
#include "platform/installer_operations.h"
#include "profiles/market_profile_records.h"
#include "profiles/openclaw_profile_records.h"

namespace tovimera {

inline constexpr std::string_view kOrchestratorLockPoisoned = "orchestrator lock poisoned";
// The one refusal of every body that needs a signed-in account; market
// workers recognise the signed-out case by it.
inline constexpr std::string_view kPleaseLoginFirst = "please login first";

// What an orchestrator works with besides its state and services. The
// defaults are the process's own; tests replace what they need to control.
struct OrchestratorParts {
  std::shared_ptr<const AccountGateway> gateway;
  std::shared_ptr<const EnvironmentCheck> environment_check;
  // The market's platform operations, shared with whoever inspects bundles
  // for this orchestrator.
  std::shared_ptr<InstallerOperations> installer_operations;
  // Digests of unchanged prepared bundles, kept across status rescans.
  std::shared_ptr<BundleDigestCache> bundle_digests;
  // The wall clock of the bundle rescan window.
  WallClock clock;
};

// The gateway from create_account_gateway, the default environment check,
// the Linux installer operations, an empty digest cache, the system clock.
OrchestratorParts default_orchestrator_parts();

class Orchestrator {
 public:
  // Exclusive use of the state until it goes.
  class StateAccess {
   public:
    OrchestratorState& operator*() const { return *state_; }
    OrchestratorState* operator->() const { return state_; }

   private:
    friend class Orchestrator;
    StateAccess(PoisonableMutex::Guard guard, OrchestratorState& state)
        : guard_(std::move(guard)), state_(&state) {}

    PoisonableMutex::Guard guard_;
    OrchestratorState* state_;
  };

  // The process's orchestrator: built once by start-up, before any window.
  // The log lies in home/.tovimera/logs; nothing is created on disk yet.
  Orchestrator();
  explicit Orchestrator(OrchestratorParts parts);

  // The state, or "orchestrator lock poisoned" once the lock is broken.
  [[nodiscard]] Result<StateAccess> lock_state() const;

  // A copy of the signed-in account; nothing while signed out or once the
  // lock is broken. Never fails.
  std::optional<AccountSession> current_session() const;
  // Whether an account is signed in; false once the lock is broken.
  bool is_authenticated() const;

  // Read-only parts, used without the state lock.
  const std::vector<ManagedServiceSpec>& services() const { return *services_; }
  const AccountGateway& gateway() const { return *gateway_; }
  const EnvironmentCheck& environment_check() const { return *environment_check_; }
  InstallerOperations& installer_operations() const { return *installer_operations_; }

  // A copy of the status after the bundle rescan (at most one per two
  // seconds of wall clock) and the reaping of exited services. No sign-in
  // needed; only "orchestrator lock poisoned" fails it.
  [[nodiscard]] Result<RuntimeStatus> get_status() const;
  // The apps' files changed outside a rescan (a market task ended): the next
  // get_status rescans, even inside the window, so the page's refresh after
  // a task never shows the bundles as they were before it. Never fails; a
  // broken lock has nothing left to refresh.
  void note_bundles_changed() const;

  // Reaps exited services and lists the four services in their listed order. The
  // caller holds `state` locked.
  void refresh_managed_services(OrchestratorState& state) const;

  // Scans the Codex history without the lock, then logs the counts with
  // `source` and stores the summary; a failed log write is the error and
  // nothing is stored.
  [[nodiscard]] Status refresh_codex_history(std::string_view source) const;

  // The account commands. Each checks its input before any lock, asks the
  // account service with no lock held (its error is the reply and nothing
  // changes), then stores the answer and writes one log line under the lock.
  // Most end with the profile maintenance, whose reply is theirs. A log line
  // never holds a password, SMS code, invitation code, token or whole phone.
  [[nodiscard]] Result<RuntimeStatus> send_sms_code(std::string_view phone,
                                                    std::string_view scene) const;
  // The service's "register" (`register` is a C++ keyword).
  [[nodiscard]] Result<RuntimeStatus> register_account(std::string_view phone,
                                                       std::string_view password,
                                                       std::string_view sms_code) const;
  [[nodiscard]] Result<RuntimeStatus> login(std::string_view phone,
                                            std::string_view password) const;
  [[nodiscard]] Result<RuntimeStatus> reset_password(std::string_view phone,
                                                     std::string_view sms_code,
                                                     std::string_view new_password) const;
  [[nodiscard]] Result<RuntimeStatus> change_password(std::string_view old_password,
                                                      std::string_view sms_code,
                                                      std::string_view new_password) const;
  // Sets the active plan; asks the service only while signed in.
  [[nodiscard]] Result<RuntimeStatus> set_profile(std::string_view plan) const;
  [[nodiscard]] Result<RuntimeStatus> refresh_account() const;
  [[nodiscard]] Result<RuntimeStatus> recharge(double amount) const;
  [[nodiscard]] Result<RuntimeStatus> refresh_recharge(std::string_view order_id) const;
  [[nodiscard]] Result<RuntimeStatus> redeem_invitation(std::string_view code) const;

  // The managed profiles of the signed-in account ("please login first"
  // while signed out). They may run on the UI thread and on market workers
  // at once: the state lock is held only to copy the inputs (and to store
  // the OpenClaw result); the write runs under the tool's own write lock and
  // the log line is appended afterwards with a copied path.
  [[nodiscard]] Result<SwitchCoreResult> apply_current_codex_profile() const;
  [[nodiscard]] Result<OpenClawProfileApplyResult> apply_current_openclaw_profile() const;
  // Completed with the launch command the app's bundle status gives.
  [[nodiscard]] Result<MarketProfileApplyResult> apply_current_market_profile(
      std::string_view app_id) const;

  // Custom profiles pointing a tool at an API the user names; no sign-in
  // needed. Texts go to the writers exactly as received.
  [[nodiscard]] Result<OpenClawCustomProfileApplyResult> apply_custom_openclaw_profile(
      std::string_view provider_id, std::string_view model, std::string_view base_url,
      std::string_view api_key, std::string_view api_mode) const;
  [[nodiscard]] Result<MarketCustomProfileApplyResult> apply_custom_market_profile(
      std::string_view app_id, std::string_view provider_id, std::string_view model,
      std::string_view base_url, std::string_view api_key, std::string_view protocol) const;

  // The managed Codex profile written quietly: any failure of the write is
  // logged with `reason` and swallowed; only a lock or log failure is
  // returned.
  [[nodiscard]] Status refresh_codex_profile(std::string_view reason) const;

  // Re-writes every managed profile already in use, then refreshes the
  // Codex history; nothing while signed out. Profile write failures are
  // logged and never end the run.
  [[nodiscard]] Result<RuntimeStatus> auto_maintain_profiles(std::string_view reason) const;

  // Brings up the managed environment of the signed-in account: the
  // environment guard, the proxy-core policy, the Codex profile, a
  // launch-ready Codex app, OpenClaw looked at, the Codex history, then the
  // services in order. Every failure after it began leaves the state Error
  // with the text it returns; a service that fails to start has the ones
  // started before it stopped again. While Starting or Running: the status,
  // unchanged and unlogged.
  [[nodiscard]] Result<RuntimeStatus> start() const;
  // Stops the tracked services in reverse order; no sign-in needed. While
  // Stopped or Stopping: the status, unchanged and unlogged.
  [[nodiscard]] Result<RuntimeStatus> stop() const;

  // The services `start` launches, in their listed order, given the chosen Codex
  // bundle; the proxy core's command is the stored plan's when there is one.
  std::vector<ServiceLaunch> plan_service_launches(const ManagedAppBundleStatus& codex) const;
  // One launch: an app is started detached and forgotten; a tracked service
  // is spawned and recorded in one hold and tested for an early exit in the
  // next. A tracked service still running is left as it is.
  [[nodiscard]] Status start_service(const ServiceLaunch& launch) const;
  // Stops every tracked service in reverse listed order, terminating and
  // waiting for each without the lock, one log line per step.
  [[nodiscard]] Status stop_services() const;

  // Installs the Codex app (downloaded from the controlled mirror when need
  // be, its installer run and waited for), looks at OpenClaw, and writes the
  // Codex profile only while signed in.
  [[nodiscard]] Result<RuntimeStatus> install_required_apps() const;
  // Installs OpenClaw and writes its managed profile; needs a session.
  [[nodiscard]] Result<RuntimeStatus> install_openclaw() const;
  // Start an installed app detached; an app that cannot be started answers
  // (and logs) why, with its inspected status stored for the page.
  [[nodiscard]] Result<RuntimeStatus> launch_openclaw() const;
  [[nodiscard]] Result<RuntimeStatus> launch_market_app(std::string_view app_id) const;

 private:
  struct LockedState;

  std::shared_ptr<LockedState> state_;
  std::shared_ptr<const std::vector<ManagedServiceSpec>> services_;
  std::shared_ptr<const AccountGateway> gateway_;
  std::shared_ptr<const EnvironmentCheck> environment_check_;
  std::shared_ptr<InstallerOperations> installer_operations_;
  std::shared_ptr<BundleDigestCache> bundle_digests_;
  WallClock clock_;
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_H_
