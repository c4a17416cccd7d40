// The main of every test binary: each test gets a fresh sandbox home.
#include <gtest/gtest.h>

#include <memory>

#include "support/sandbox.h"
#include "support/test_hooks.h"

namespace {

// Gives each test its own Sandbox, made before the test body runs and destroyed after the test
// ends.
class SandboxPerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    sandbox_ = std::make_unique<tovimera::testing::Sandbox>();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Hook changes are undone before the sandbox is destroyed.
    tovimera::testing::reset_test_hooks();
    sandbox_.reset();
  }

 private:
  std::unique_ptr<tovimera::testing::Sandbox> sandbox_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Installed once, after gtest has taken its flags from argv and before any test runs; gtest owns
  // the appended listener.
  tovimera::testing::install_test_hooks();
  ::testing::UnitTest::GetInstance()->listeners().Append(new SandboxPerTest);
  return RUN_ALL_TESTS();
}
