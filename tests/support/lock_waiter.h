// Whether a lock a test holds is really holding another thread back. A
// thread that waits for a std::mutex sleeps in the kernel on the mutex's own
// futex word, and the kernel shows each thread's blocking call under /proc:
// a test can wait for that instead of pausing and hoping the other thread
// got there.
#ifndef TOVIMERA_TESTS_SUPPORT_LOCK_WAITER_H_
#define TOVIMERA_TESTS_SUPPORT_LOCK_WAITER_H_

#include <mutex>

namespace tovimera::testing {

// True when a thread of this process is blocked acquiring `mutex`.
bool some_thread_waits_for(const std::mutex& mutex);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_LOCK_WAITER_H_
