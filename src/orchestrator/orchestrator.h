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
#include "common/poisonable_mutex.h"
#include "common/result.h"
#include "market/bundle_digest_cache.h"
#include "orchestrator/environment_guard.h"
#include "orchestrator/managed_service_spec.h"
#include "orchestrator/orchestrator_state.h"
#include "orchestrator/runtime_status.h"
#include "orchestrator/wall_clock.h"
#include "platform/installer_operations.h"

namespace tovimera {

inline constexpr std::string_view kOrchestratorLockPoisoned = "orchestrator lock poisoned";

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

  // Reaps exited services and lists the four services in spec order. The
  // caller holds `state` locked.
  void refresh_managed_services(OrchestratorState& state) const;

  // Scans the Codex history without the lock, then logs the counts with
  // `source` and stores the summary; a failed log write is the error and
  // nothing is stored.
  [[nodiscard]] Status refresh_codex_history(std::string_view source) const;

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
