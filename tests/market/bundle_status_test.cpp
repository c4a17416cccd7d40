// The bundle status as the page receives it: every key present in table
// order, the bundle's stage flags between the executable's origin and its
// outcome, absent optionals null, lists never null, Chinese text unescaped.
#include "market/bundle_status.h"

#include <gtest/gtest.h>

#include "support/sample_records.h"

namespace tovimera {
namespace {

using testing::WireCase;
using testing::wire;

TEST(ManagedAppBundleStatus, ExactJsonForms) {
  const WireCase cases[] = {
      {"every value present", wire(testing::full_bundle()), std::string(testing::kFullBundle)},
      {"nothing prepared", wire(testing::empty_bundle()), std::string(testing::kEmptyBundle)},
  };
  for (const WireCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace tovimera
