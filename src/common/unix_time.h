// The one wall clock of the system, read as whole units since 1970-01-01 UTC.
#ifndef TOVIMERA_COMMON_UNIX_TIME_H_
#define TOVIMERA_COMMON_UNIX_TIME_H_

#include <cstdint>

#include "common/result.h"

namespace tovimera {

// Whole seconds since 1970-01-01 UTC, or the clock's error text when the
// system clock reads earlier than that.
Result<uint64_t> unix_time_secs();

// Whole milliseconds since 1970-01-01 UTC, with the same error.
Result<uint64_t> checked_unix_time_millis();

// Whole milliseconds since 1970-01-01 UTC (the seconds times 1000 plus the
// whole milliseconds of the fraction), or 0 when the clock reads earlier:
// for stamps that must always be a number.
uint64_t unix_time_millis();

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_UNIX_TIME_H_
