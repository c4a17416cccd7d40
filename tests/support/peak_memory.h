// Measuring what one piece of work adds to the peak resident memory, and the
// padded bodies that hostile peers send to drive it up.
#ifndef TOVIMERA_TESTS_SUPPORT_PEAK_MEMORY_H_
#define TOVIMERA_TESTS_SUPPORT_PEAK_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovimera::testing {

// The bytes by which running `work` once raises the peak resident memory
// above what was resident before it. Runs in a forked child whose high-water
// mark is reset first (a fresh child's own peak would include every page it
// inherited). Nothing when it cannot measure. Free of the test framework, so
// the benchmarks use it too.
std::optional<std::uint64_t> extra_peak_memory(const std::function<void()>& work);

// Padding of about `bytes` bytes that a record ignores or refuses:
// "0,0,...,0" and "{},{},...,{}" (elements only, no brackets).
std::string zero_elements(std::size_t bytes);
std::string empty_object_elements(std::size_t bytes);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_PEAK_MEMORY_H_
