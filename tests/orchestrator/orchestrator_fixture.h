// An orchestrator for tests: the real parts, with a wall clock the test sets
// and a digest cache whose hashes the test counts.
#ifndef TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_
#define TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/sha256.h"
#include "orchestrator/orchestrator.h"

namespace tovimera::testing {

class TestClock {
 public:
  WallClock clock() const {
    return [now = now_] { return *now; };
  }
  WallTime now() const { return *now_; }
  void set(WallTime time) { *now_ = time; }
  void advance(WallTicks by) { *now_ += by; }

 private:
  std::shared_ptr<WallTime> now_ =
      std::make_shared<WallTime>(WallTime(std::chrono::seconds(1'750'000'000)));
};

// Counts the real digests taken, by file name; the cache keeps a digest as
// soon as it is taken (no settle time), so two rescans of an unchanged file
// hash it once.
struct CountedDigests {
  std::shared_ptr<std::map<std::string, int>> hashes =
      std::make_shared<std::map<std::string, int>>();
  std::shared_ptr<BundleDigestCache> cache = std::make_shared<BundleDigestCache>(
      [hashes = hashes](int fd) {
        const std::filesystem::path file =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        ++(*hashes)[file.filename().string()];
        return sha256_fd_hex(fd);
      },
      std::chrono::nanoseconds(0));
};

inline Orchestrator test_orchestrator(const TestClock& clock,
                                      const CountedDigests& digests = CountedDigests()) {
  OrchestratorParts parts = default_orchestrator_parts();
  parts.clock = clock.clock();
  parts.bundle_digests = digests.cache;
  return Orchestrator(std::move(parts));
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_
