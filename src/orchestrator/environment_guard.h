// The start-up environment guard: the managed environment refuses to start
// on a PC that runs security, monitoring or policy software known to conflict
// with its local proxy components. It only refuses; it never stops anything.
#ifndef TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_
#define TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_

#include <functional>

#include "orchestrator/environment_check_result.h"

namespace tovimera {

// Lists the running processes and loaded drivers and compares them with the
// blocked lists. Never fails: a list that cannot be read contributes nothing.
EnvironmentCheckResult check_environment();

// The orchestrator's check, kept behind a callable so that the orchestrator
// does not depend on how the check is made. The program always runs
// check_environment; a test of the start command may put a check of its own
// in place, so that another test's blocked process cannot reach it.
struct EnvironmentCheck {
  std::function<EnvironmentCheckResult()> check = check_environment;

  EnvironmentCheckResult call() const { return check(); }
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ENVIRONMENT_GUARD_H_
