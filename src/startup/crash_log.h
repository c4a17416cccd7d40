// The startup crash log: one plain-text line per start-up event, appended to
// a file under the machine-local application data folder. Failures of the
// log never stop start-up, so nothing here reports an error.
#ifndef TOVIMERA_STARTUP_CRASH_LOG_H_
#define TOVIMERA_STARTUP_CRASH_LOG_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// Decided anew for every line: LOCALAPPDATA (set and valid UTF-8, even
// empty), else USERPROFILE/AppData/Local, then TOVIMERA/logs/startup-crash.log;
// with neither, "startup-crash.log" in the working folder.
std::filesystem::path startup_crash_log_path();

// "[" + seconds + "] " + message + "\n"; "unknown-time" when the clock
// reading is an error (a clock before 1970).
std::string startup_log_line(std::string_view message, const Result<uint64_t>& clock);

// Appends one line stamped with the system clock. Never fails: a folder that
// cannot be made or a file that cannot be opened drops the line.
void write_startup_log(std::string_view message);

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_CRASH_LOG_H_
