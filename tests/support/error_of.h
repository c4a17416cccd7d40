// Reading a failure's text in a comparison without first asking whether the
// operation failed: a success gives "(no error)", so the comparison fails
// with both sides shown instead of reading an error that is not there.
#ifndef TOVIMERA_TESTS_SUPPORT_ERROR_OF_H_
#define TOVIMERA_TESTS_SUPPORT_ERROR_OF_H_

#include <string>

#include "common/result.h"

namespace tovimera::testing {

template <typename T>
std::string error_of(const Result<T>& result) {
  return result.ok() ? "(no error)" : result.error();
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_ERROR_OF_H_
