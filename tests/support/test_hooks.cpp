/*
 * Installs the loopback-only network guard once per process and undoes per-test hook changes after
 * each test.
 */
#include "support/test_hooks.h"

#include "market/executable_dir_internal.h"
#include "support/loopback_dialer.h"
#include "support/market_settings.h"

namespace tovimera::testing {

void install_test_hooks() { install_loopback_only_dialer(); }

void reset_test_hooks() {
  clear_loopback_routes();
  clear_executable_dir_override();
  set_built_in_offline_bundles_dir("");
}

}  // namespace tovimera::testing
