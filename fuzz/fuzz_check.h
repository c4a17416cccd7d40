// What the fuzz targets share: the input as text, and a check that ends the
// run (a crash libFuzzer records) when a property of the readers fails.
#ifndef TOVIMERA_FUZZ_FUZZ_CHECK_H_
#define TOVIMERA_FUZZ_FUZZ_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tovimera::fuzz {

inline std::string_view input_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace tovimera::fuzz

#endif  // TOVIMERA_FUZZ_FUZZ_CHECK_H_
