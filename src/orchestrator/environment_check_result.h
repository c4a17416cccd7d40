// What the start-up environment guard found, as the status snapshot and the
// page show it: whether the PC is supported and which blocked processes or
// drivers made it not.
#ifndef TOVIMERA_ORCHESTRATOR_ENVIRONMENT_CHECK_RESULT_H_
#define TOVIMERA_ORCHESTRATOR_ENVIRONMENT_CHECK_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

struct EnvironmentRisk {
  // A process's image name as listed, or "driver:" + a driver's service name.
  std::string process_name;
  std::string reason;

  Json to_json() const;
};

struct EnvironmentCheckResult {
  bool supported = true;
  std::string message;
  uint64_t shutdown_grace_seconds = 0;
  std::vector<EnvironmentRisk> risks;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ENVIRONMENT_CHECK_RESULT_H_
