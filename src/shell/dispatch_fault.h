// A fault raised inside a main-loop callback must not unwind through GTK's C
// frames. It is kept, the event loop ends, and the shell raises it again from
// `run`, where start-up's fault handler logs and shows it.
#ifndef TOVIMERA_SHELL_DISPATCH_FAULT_H_
#define TOVIMERA_SHELL_DISPATCH_FAULT_H_

#include <exception>
#include <utility>

namespace tovimera {

// Keeps the first fault and asks the event loop to end.
void keep_dispatch_fault(std::exception_ptr fault);

// The kept fault, if any, cleared.
std::exception_ptr take_dispatch_fault();

// Runs one callback body with its faults kept instead of thrown.
template <typename Body>
void run_guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
    keep_dispatch_fault(std::current_exception());
  }
}

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_DISPATCH_FAULT_H_
