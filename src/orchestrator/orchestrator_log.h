// The orchestrator's log: plain text in the data folder, one line per event,
// "[" + Unix seconds + "] " + message, appended. No rotation and no
// buffering between lines; a line is written by one append of the whole line
// so that lines of two threads never interleave.
#ifndef TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_LOG_H_
#define TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_LOG_H_

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// home/.tovimera/logs/orchestrator.log; nothing is created.
std::filesystem::path orchestrator_log_path();

// Creates the missing folders, then appends one line. Errors: "failed to
// create <folder>: " or "failed to write <path>: " and the operating system's
// text of the failed step, or the clock's error text when it reads earlier
// than 1970.
[[nodiscard]] Status append_orchestrator_log(const std::filesystem::path& path,
                                             std::string_view message);

}  // namespace tovimera

#endif  // TOVIMERA_ORCHESTRATOR_ORCHESTRATOR_LOG_H_
