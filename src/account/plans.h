// The account plans a managed profile may be written for, and the one model
// id every managed profile names. The account backends check a plan with the
// same rule before anything is sent.
#ifndef TOVIMERA_ACCOUNT_PLANS_H_
#define TOVIMERA_ACCOUNT_PLANS_H_

#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

// The model id every managed profile names, whatever the plan.
inline constexpr const char* kManagedModelId = "tovimera";
inline constexpr const char* kUnsupportedProfileText = "unsupported profile";

// Succeeds for exactly "free", "plus", "pro" or "max": byte for byte, no
// trimming, letter case matters. Error: "unsupported profile".
Status validate_plan(std::string_view plan);

// validate_plan, then the managed model id "tovimera".
Result<std::string> managed_model_for_plan(std::string_view plan);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_PLANS_H_
