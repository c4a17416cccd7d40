// What the startup crash log holds, for tests that check which lines the
// system wrote there.
#ifndef TOVIMERA_TESTS_SUPPORT_CRASH_LOG_MESSAGES_H_
#define TOVIMERA_TESTS_SUPPORT_CRASH_LOG_MESSAGES_H_

#include <string>
#include <vector>

namespace tovimera::testing {

// The lines of the startup crash log without their "[seconds] " stamps, in
// order; none while the log does not exist.
std::vector<std::string> logged_messages();

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_CRASH_LOG_MESSAGES_H_
