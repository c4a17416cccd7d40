// Tests of writes that leave a file alone when it already is what they would
// make of it: each run makes the same setup afresh in one folder, so the
// outcome of such a write compares file for file with the plain write's.
#ifndef TOVIMERA_TESTS_SUPPORT_REPEATED_WRITE_H_
#define TOVIMERA_TESTS_SUPPORT_REPEATED_WRITE_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tovimera::testing {

struct WriteRun {
  // "ok" or the error; file_state of the target and of "beside" in its
  // folder (a link's target or a second name); "link" or "no link".
  std::vector<std::string> outcome;
  // Whether the file the target named before is still the one it names.
  bool untouched = false;
};

using WriteSetup = std::function<void(const std::filesystem::path& target)>;

// A setup that writes `text` to the target with `mode`.
WriteSetup file_with(std::string text, mode_t mode);

// Empties the target's folder, calls `setup` with the target, then `write`.
WriteRun run_write(const std::filesystem::path& target,
                   const WriteSetup& setup,
                   const std::function<Status()>& write);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_REPEATED_WRITE_H_
