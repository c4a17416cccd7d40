// Runs a piece of work in a forked child process: for work that might hang
// (a FIFO where a file is expected) or whose memory must be measured alone.
#ifndef TOVIMERA_TESTS_SUPPORT_CHILD_RUN_H_
#define TOVIMERA_TESTS_SUPPORT_CHILD_RUN_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tovimera::testing {

// What `work` returned in the child; nothing when the child did not finish
// within `limit` (it is then killed) or ended without answering. The child
// shares the test's environment and sandbox; its changes to memory stay its
// own. Free of the test framework, so the benchmarks use it too.
std::optional<std::string> run_in_child(const std::function<std::string()>& work,
                                        std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_CHILD_RUN_H_
