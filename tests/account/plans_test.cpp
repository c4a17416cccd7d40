/*
 * Checks that only the exact lowercase names free, plus, pro and max are accepted, each mapping to
 * the managed model "tovimera"; case changes, stray spaces, the empty name and unknown plans fail
 * in both functions with "unsupported profile".
 */
#include "account/plans.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace tovimera {
namespace {

TEST(ManagedModelForPlan, AcceptsTheFourPlansExactly) {
  for (const char* plan : {"free", "plus", "pro", "max"}) {
    Result<std::string> model = managed_model_for_plan(plan);
    ASSERT_TRUE(model.ok()) << plan;
    EXPECT_EQ(*model, "tovimera") << plan;
    EXPECT_TRUE(validate_plan(plan).ok()) << plan;
  }
  for (const char* plan : {"", "Free", "plus ", " pro", "MAX", "enterprise"}) {
    EXPECT_EQ(managed_model_for_plan(plan).error(), "unsupported profile") << '"' << plan << '"';
    EXPECT_EQ(testing::error_of(validate_plan(plan)), "unsupported profile") << '"' << plan << '"';
  }
}

}  // namespace
}  // namespace tovimera
