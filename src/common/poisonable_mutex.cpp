#include "common/poisonable_mutex.h"

#include <exception>
#include <string>
#include <utility>

namespace tovimera {

PoisonableMutex::Guard::Guard(PoisonableMutex& mutex)
    : mutex_(&mutex), exceptions_when_locked_(std::uncaught_exceptions()) {}

PoisonableMutex::Guard::Guard(Guard&& other) noexcept
    : mutex_(std::exchange(other.mutex_, nullptr)),
      exceptions_when_locked_(other.exceptions_when_locked_) {}

PoisonableMutex::Guard::~Guard() {
  if (mutex_ == nullptr) return;
  // More exceptions in flight than when the lock was taken: one was thrown
  // while it was held.
  if (std::uncaught_exceptions() > exceptions_when_locked_) mutex_->poisoned_ = true;
  mutex_->mutex_.unlock();
}

Result<PoisonableMutex::Guard> PoisonableMutex::lock(std::string_view poisoned_text) {
  mutex_.lock();
  if (poisoned_) {
    mutex_.unlock();
    return Error{std::string(poisoned_text)};
  }
  return Guard(*this);
}

}  // namespace tovimera
