// Collects the exit status of the system's own children that nobody waits
// for (detached apps, released services), so none of them stays a zombie.
// It waits for the pids it was given and for no others.
#ifndef TOVIMERA_PLATFORM_CHILD_REAPER_H_
#define TOVIMERA_PLATFORM_CHILD_REAPER_H_

#include <sys/types.h>

namespace tovimera {

// Hands a child of this process to the reaper; after this call nobody else
// may wait for the pid.
void reap_in_background(pid_t pid);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_CHILD_REAPER_H_
