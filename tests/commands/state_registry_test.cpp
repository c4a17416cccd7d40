#include "commands/state_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace tovimera {
namespace {

struct First { int value; };
struct Second { std::string text; };

TEST(StateRegistry, HoldsOneObjectPerTypeForGood) {
  StateRegistry states;
  EXPECT_EQ(states.get<First>(), nullptr);
  auto first = std::make_shared<First>(First{1});
  EXPECT_TRUE(states.manage(first));
  EXPECT_TRUE(states.manage(std::make_shared<Second>(Second{"two"})));
  // A second object of a registered type is refused; the first one stays.
  EXPECT_FALSE(states.manage(std::make_shared<First>(First{99})));
  EXPECT_FALSE(states.manage(std::shared_ptr<Second>()));
  EXPECT_EQ(states.get<First>(), first);
  EXPECT_EQ(states.get<Second>()->text, "two");
}

}  // namespace
}  // namespace tovimera
