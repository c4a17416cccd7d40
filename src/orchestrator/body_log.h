// Pieces the command bodies build their log lines with: flags written as
// "true" or "false", and a line appended in a hold of its own.
#ifndef TOVIMERA_ORCHESTRATOR_BODY_LOG_H_
#define TOVIMERA_ORCHESTRATOR_BODY_LOG_H_

#include <string>
#include <string_view>

#include "common/result.h"
#include "orchestrator/orchestrator.h"

namespace tovimera {

inline std::string flag_text(bool flag) { return flag ? "true" : "false"; }

// Takes the state, appends `line` to its log and releases it. Errors: the
// broken lock's text or the failed write's.
[[nodiscard]] Status log_under_lock(const Orchestrator& orchestrator, std::string_view line);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_BODY_LOG_H_
