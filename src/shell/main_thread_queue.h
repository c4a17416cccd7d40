// Hands work from any thread to the GTK main loop. One queue drained in
// order, so closures posted one after the other run one after the other.
#ifndef TOVIMERA_SHELL_MAIN_THREAD_QUEUE_H_
#define TOVIMERA_SHELL_MAIN_THREAD_QUEUE_H_

#include <functional>

namespace tovimera {

// Runs `task` on the main loop, after every task posted before it. Safe from
// any thread; a task posted after the loop has ended never runs.
void post_to_main(std::function<void()> task);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_MAIN_THREAD_QUEUE_H_
