/*
 * Checks a plan name against the four accepted ones, and gives the managed model id for any valid
 * plan; every plan maps to the same model.
 */
#include "account/plans.h"

#include <array>

namespace tovimera {
namespace {

constexpr std::array<std::string_view, 4> kPlans = {"free", "plus", "pro", "max"};

}  // namespace

Status validate_plan(std::string_view plan) {
  for (std::string_view accepted : kPlans) {
    if (plan == accepted) return ok_status();
  }
  return Error{kUnsupportedProfileText};
}

Result<std::string> managed_model_for_plan(std::string_view plan) {
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  return std::string(kManagedModelId);
}

}  // namespace tovimera
