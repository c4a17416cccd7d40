#include "common/ascii_case.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tovimera {
namespace {

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(ascii_lowercase("AbZ-09_@[`{ÄÖ\xff"), "abz-09_@[`{ÄÖ\xff");
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"LOCAL", "local", true},
      {"Tovimera", "tOVIMERA", true},
      {"", "", true},
      {"abc", "abcd", false},
      {"Ä", "ä", false},  // non-ASCII letters compare exactly
      {"@", "`", false},  // neighbours of the letter ranges do not fold
      {"[", "{", false},
  };
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(equals_ignoring_ascii_case(a, b), equal) << a << " / " << b;
  }
}

}  // namespace
}  // namespace tovimera
