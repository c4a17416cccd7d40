/*
 * Builds an orchestrator from its parts, keeping the state and its mutex together in one shared
 * block. It reads the session and the sign-in flag under that lock and treats a poisoned lock as
 * signed out.
 */
#include "orchestrator/orchestrator.h"

#include <utility>

#include "orchestrator/orchestrator_log.h"
#include "platform/linux_installer_operations.h"

namespace tovimera {

// The mutex and state sit in one heap block, so every copy holding this shared_ptr locks the same
// mutex over the same state.
struct Orchestrator::LockedState {
  explicit LockedState(std::filesystem::path log_path) : state(std::move(log_path)) {}

  PoisonableMutex mutex;
  OrchestratorState state;
};

OrchestratorParts default_orchestrator_parts() {
  return OrchestratorParts{
      .gateway = create_account_gateway(),
      .environment_check = std::make_shared<const EnvironmentCheck>(),
      .installer_operations = std::make_shared<LinuxInstallerOperations>(),
      .bundle_digests = std::make_shared<BundleDigestCache>(),
      .clock = system_wall_time,
  };
}

Orchestrator::Orchestrator() : Orchestrator(default_orchestrator_parts()) {}

// The service list is built once and shared read-only; the log path is computed here, but no file
// is created.
Orchestrator::Orchestrator(OrchestratorParts parts)
    : state_(std::make_shared<LockedState>(orchestrator_log_path())),
      services_(std::make_shared<const std::vector<ManagedServiceSpec>>(managed_service_specs())),
      gateway_(std::move(parts.gateway)),
      environment_check_(std::move(parts.environment_check)),
      installer_operations_(std::move(parts.installer_operations)),
      bundle_digests_(std::move(parts.bundle_digests)),
      clock_(std::move(parts.clock)) {}

Result<Orchestrator::StateAccess> Orchestrator::lock_state() const {
  Result<PoisonableMutex::Guard> guard = state_->mutex.lock(kOrchestratorLockPoisoned);
  // A poisoned lock yields its error; otherwise the guard moves into StateAccess, which holds the
  // lock until it is destroyed.
  if (!guard) return std::move(guard).take_error();
  return StateAccess(std::move(guard).value(), state_->state);
}

std::optional<AccountSession> Orchestrator::current_session() const {
  Result<StateAccess> state = lock_state();
  if (!state) return std::nullopt;
  // Copies the session while locked; the lock is released when `state` goes out of scope.
  return (*state)->session;
}

bool Orchestrator::is_authenticated() const {
  Result<StateAccess> state = lock_state();
  // A broken lock reads as signed out.
  return state && (*state)->status.authenticated;
}

}  // namespace tovimera
