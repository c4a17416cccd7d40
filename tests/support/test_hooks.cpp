#include "support/test_hooks.h"

namespace tovimera::testing {

void install_test_hooks() {}

}  // namespace tovimera::testing
