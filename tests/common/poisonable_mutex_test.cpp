/*
 * Checks that PoisonableMutex hands out its guard inside a Result and becomes poisoned when an
 * exception unwinds past a held guard. From then on every lock call, from any thread, fails with
 * the text that call passed in. Unwinding that began before the guard was taken does not poison
 * it, and while healthy it admits one holder at a time.
 */
#include "common/poisonable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tovimera {
namespace {

constexpr std::string_view kPoisoned = "orchestrator lock poisoned";

TEST(PoisonableMutex, AFaultWhileHeldBreaksItForEveryLaterLock) {
  PoisonableMutex mutex;
  {
    // A guard that ends normally at the close of its scope must leave the mutex healthy, as the
    // next check shows.
    Result<PoisonableMutex::Guard> held = mutex.lock(kPoisoned);
    ASSERT_TRUE(held.ok());
  }
  EXPECT_FALSE(mutex.is_poisoned());
  try {
    Result<PoisonableMutex::Guard> held = mutex.lock(kPoisoned);
    ASSERT_TRUE(held.ok());
    // The throw unwinds past the live guard, and that is what poisons the mutex.
    throw std::runtime_error("fault inside the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.is_poisoned());
  // The error is the text given to this call and not a stored one, so each call site reports its
  // own lock's name.
  for (std::string_view text : {kPoisoned, std::string_view("market task lock poisoned")}) {
    Result<PoisonableMutex::Guard> again = mutex.lock(text);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), text);
  }
  // The broken lock is not held: another thread gets the same answer.
  std::thread other([&mutex] { EXPECT_EQ(mutex.lock(kPoisoned).error(), kPoisoned); });
  other.join();
}

// The destructor below runs during the unwind, but its own guard ends normally, so the mutex must
// stay usable.
TEST(PoisonableMutex, ALockTakenWhileUnwindingIsNoFault) {
  PoisonableMutex mutex;
  struct LocksOnTheWayOut {
    PoisonableMutex& mutex;
    ~LocksOnTheWayOut() {
      Result<PoisonableMutex::Guard> held = mutex.lock(kPoisoned);
      EXPECT_TRUE(held.ok());
    }
  };
  try {
    LocksOnTheWayOut cleanup{mutex};
    throw std::runtime_error("fault outside the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());
  EXPECT_TRUE(mutex.lock(kPoisoned).ok());
}

TEST(PoisonableMutex, OneHolderAtATime) {
  PoisonableMutex mutex;
  int counter = 0;
  std::vector<std::thread> threads;
  // Four threads add 10000 each under the lock; a final 40000 shows no increment of the plain int
  // was lost.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        Result<PoisonableMutex::Guard> held = mutex.lock(kPoisoned);
        ASSERT_TRUE(held.ok());
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace tovimera
