// The processes of the machine as /proc shows them. A process's name is the
// base name of its executable, else of its argv[0]; never `comm`, which the
// kernel cuts at 15 bytes.
#ifndef TOVIMERA_PLATFORM_PROCESS_TABLE_H_
#define TOVIMERA_PLATFORM_PROCESS_TABLE_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct ProcessEntry {
  pid_t pid = 0;
  std::string name;
  // The executable's path; absent when it cannot be read (another user's
  // process, a kernel thread). A replaced file keeps its old path.
  std::optional<std::string> executable;
};

// Every process id under /proc, in ascending order.
Result<std::vector<pid_t>> process_ids();

// The process now behind `pid`; nothing when it has ended or has no name
// (kernel threads).
std::optional<ProcessEntry> read_process_entry(pid_t pid);

// Whether a process that has not ended belongs to process group `group`; a
// zombie, ended and not yet waited for, does not count. Errors: /proc
// cannot be listed.
Result<bool> process_group_has_live_member(pid_t group);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_PROCESS_TABLE_H_
