#include "orchestrator/body_log.h"

#include "orchestrator/orchestrator_log.h"

namespace tovimera {

Status log_under_lock(const Orchestrator& orchestrator, std::string_view line) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  if (!state) return std::move(state).take_error();
  return append_orchestrator_log((*state)->log_path, line);
}

}  // namespace tovimera
