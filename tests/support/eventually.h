// Waiting in tests for a condition that another thread or process brings
// about. The limit only ends a hang: it leaves a loaded machine (or a
// sanitizer build) all the room it needs, so a test that waits this way
// fails only when the condition never comes.
#ifndef TOVIMERA_TESTS_SUPPORT_EVENTUALLY_H_
#define TOVIMERA_TESTS_SUPPORT_EVENTUALLY_H_

#include <chrono>
#include <thread>

namespace tovimera::testing {

inline constexpr std::chrono::seconds kHangLimit{60};

// Polls `done` until it holds (true) or `limit` has passed (false).
template <typename Condition>
bool eventually(Condition&& done, std::chrono::milliseconds limit = kHangLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_EVENTUALLY_H_
