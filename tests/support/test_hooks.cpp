#include "support/test_hooks.h"

#include "support/loopback_dialer.h"

namespace tovimera::testing {

void install_test_hooks() { install_loopback_only_dialer(); }

void reset_test_hooks() { clear_loopback_routes(); }

}  // namespace tovimera::testing
