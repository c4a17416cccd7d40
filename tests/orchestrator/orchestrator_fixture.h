// An orchestrator for tests: the real parts, with a wall clock the test sets
// and a digest cache whose hashes the test counts.
#ifndef TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_
#define TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sha256.h"
#include "orchestrator/orchestrator.h"
#include "support/sandbox.h"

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

// A signed-in account on the plan "pro".
inline AccountSession signed_in_session() {
  AccountSession session;
  session.user_id = "tov_user_1";
  session.phone = "13900001111";
  session.plan = "pro";
  session.quota_remaining = 1000;
  session.session_token = "tok-session-secret";
  return session;
}

// Stores `session` as an account command would.
inline void sign_in(const Orchestrator& orchestrator,
                    AccountSession session = signed_in_session()) {
  Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
  ASSERT_TRUE(state.ok());
  (*state)->apply_account_session(std::move(session));
}

// An unexpected fault in a command body while it holds the state: the lock
// is broken from then on.
inline void fault_while_holding_the_lock(const Orchestrator& orchestrator) {
  try {
    Result<Orchestrator::StateAccess> state = orchestrator.lock_state();
    ASSERT_TRUE(state.ok());
    (*state)->status.quota_remaining = 99;  // half done
    throw std::runtime_error("unexpected fault");
  } catch (const std::runtime_error&) {
  }
}

// Where the orchestrator of a sandbox test writes its log.
inline std::filesystem::path log_file() {
  return sandbox().home() / ".tovimera" / "logs" / "orchestrator.log";
}

// The log's messages without their "[seconds] " stamps; none without a log.
inline std::vector<std::string> log_messages() {
  std::vector<std::string> messages;
  if (!std::filesystem::exists(log_file())) return messages;
  std::ifstream in(log_file());
  for (std::string line; std::getline(in, line);) {
    const size_t stamp_end = line.find("] ");
    EXPECT_TRUE(line.starts_with("[") && stamp_end != std::string::npos) << line;
    messages.push_back(line.substr(stamp_end + 2));
  }
  return messages;
}

// The line a Codex history refresh of an empty sandbox home writes.
inline std::string history_line(std::string_view source) {
  return "codex-history refreshed source=" + std::string(source) +
         " sessions=0 archived=0 missing_providers=0";
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_ORCHESTRATOR_ORCHESTRATOR_FIXTURE_H_
