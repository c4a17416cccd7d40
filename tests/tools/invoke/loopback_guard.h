// The tool is for tests and scripts: whatever the environment names, its
// connections reach only 127.0.0.1.
#ifndef TOVIMERA_TESTS_TOOLS_INVOKE_LOOPBACK_GUARD_H_
#define TOVIMERA_TESTS_TOOLS_INVOKE_LOOPBACK_GUARD_H_

namespace tovimera::invoke {

// Replaces the process-wide dialer; call before any connection is made.
void reach_only_loopback();

}  // namespace tovimera::invoke

#endif  // TOVIMERA_TESTS_TOOLS_INVOKE_LOOPBACK_GUARD_H_
