// A mutex that remembers a fault: when an exception leaves a scope while the
// lock is held, the state it guards may be half changed, so the mutex is
// marked broken and every later lock answers the caller's own text (for
// example "orchestrator lock poisoned") instead of handing out that state.
#ifndef TOVIMERA_COMMON_POISONABLE_MUTEX_H_
#define TOVIMERA_COMMON_POISONABLE_MUTEX_H_

#include <atomic>
#include <mutex>
#include <string_view>

#include "common/result.h"

namespace tovimera {

class PoisonableMutex {
 public:
  // Holds the lock until it goes; marks the mutex broken when it goes
  // during the unwinding of an exception thrown while it was held.
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard();

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& mutex);

    PoisonableMutex* mutex_;
    int exceptions_when_locked_;
  };

  PoisonableMutex() = default;
  PoisonableMutex(const PoisonableMutex&) = delete;
  PoisonableMutex& operator=(const PoisonableMutex&) = delete;

  // Waits for the lock. Once the mutex is broken: `poisoned_text`, and the
  // lock is not held.
  [[nodiscard]] Result<Guard> lock(std::string_view poisoned_text);

  bool is_poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_POISONABLE_MUTEX_H_
