// The managed services the orchestrator runs as its own children (the proxy
// core and the switch core): spawned and recorded in one hold of the state,
// then tested for an exit at once in the next.
#ifndef TOVIMERA_ORCHESTRATOR_TRACKED_SERVICE_H_
#define TOVIMERA_ORCHESTRATOR_TRACKED_SERVICE_H_

#include <string>

#include "common/result.h"
#include "orchestrator/orchestrator_state.h"
#include "orchestrator/service_launch.h"

namespace tovimera {

// In one hold: a recorded instance still running is kept ("<name> already
// running with pid <pid>" logged) and false returned; otherwise "starting
// <name> with command: <command>" is logged, the command spawned with null
// streams in place of the old entry, and true returned. What an ended
// instance left running in its group is ended first, so that starts never
// pile up copies of a service. Errors: the exit test's, the ending's, the
// log's and the spawn's texts.
[[nodiscard]] Result<bool> spawn_tracked_service(OrchestratorState& state,
                                                 const ServiceLaunch& launch);

// Ends one tracked service: its exit status, whether it had already ended
// or is terminated with exit code 1 and waited for; its process group ends
// either way, so nothing it started outlives it. Only the wait of one still
// running takes time. Errors: the exit test's, the termination's and the
// wait's texts.
[[nodiscard]] Result<std::string> end_tracked_service(const std::string& name, ChildProcess& child);

// The first exit test, without waiting: a service still running is logged
// as "<name> health check passed with pid <pid>". Errors: "<name> was not
// recorded after spawn"; the test's own text; "<name> exited early with
// <exit status>", not logged, the entry left for the next reaping.
[[nodiscard]] Status confirm_service_running(OrchestratorState& state, const std::string& name);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_TRACKED_SERVICE_H_
