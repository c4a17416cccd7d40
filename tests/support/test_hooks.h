// Process-wide set-up every test binary runs before its tests (for example
// the network guard that keeps tests on loopback).
#ifndef TOVIMERA_TESTS_SUPPORT_TEST_HOOKS_H_
#define TOVIMERA_TESTS_SUPPORT_TEST_HOOKS_H_

namespace tovimera::testing {

void install_test_hooks();

// Undoes what one test changed in the hooks (for example its routes).
void reset_test_hooks();

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_TEST_HOOKS_H_
