// Stops a test's child process when the test ends, also when a failed
// assertion ends it early, so that no test leaves a process behind.
#ifndef TOVIMERA_TESTS_SUPPORT_STOPPED_CHILD_H_
#define TOVIMERA_TESTS_SUPPORT_STOPPED_CHILD_H_

#include "platform/process.h"

namespace tovimera::testing {

class StoppedAtScopeEnd {
 public:
  explicit StoppedAtScopeEnd(ChildProcess& child) : child_(child) {}
  StoppedAtScopeEnd(const StoppedAtScopeEnd&) = delete;
  StoppedAtScopeEnd& operator=(const StoppedAtScopeEnd&) = delete;
  // A child the test already waited for is left as it is.
  ~StoppedAtScopeEnd() {
    if (child_.terminate(1).ok()) (void)child_.wait();
  }

 private:
  ChildProcess& child_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_STOPPED_CHILD_H_
