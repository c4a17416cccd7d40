// The running processes and the loaded kernel drivers, as the environment
// guard sees them. On Windows these lists come from `tasklist /FO CSV` and
// `sc.exe query type= driver state= all`; this build reads /proc instead.
#ifndef TOVIMERA_PLATFORM_RUNNING_SOFTWARE_H_
#define TOVIMERA_PLATFORM_RUNNING_SOFTWARE_H_

#include <string>
#include <vector>

#include "common/result.h"

namespace tovimera {

// One name per running process in process-id order: the base name of its
// executable, else of its argv[0] (never `comm`, which is cut at 15 bytes).
// Processes with neither (kernel threads) are left out.
Result<std::vector<std::string>> running_process_names();

// The names of the loaded kernel modules, in /proc/modules order.
Result<std::vector<std::string>> loaded_driver_names();

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_RUNNING_SOFTWARE_H_
