#include "common/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovimera {
namespace {

TEST(DecimalText, PlainAndSerdeForms) {
  struct Case {
    double value;
    const char* plain;
    const char* serde;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {100.0, "100", "100.0"},
      {12.5, "12.5", "12.5"},
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {0.1, "0.1", "0.1"},
      {1e-7, "0.0000001", "1e-7"},
      {0.00001, "0.00001", "0.00001"},
      {1e16, "10000000000000000", "1e16"},
      {1234567890123456.0, "1234567890123456", "1234567890123456.0"},
      {1e21, "1000000000000000000000", "1e21"},
      {-2.5e-8, "-0.000000025", "-2.5e-8"},
      {18446744073709551616.0, "18446744073709552000", "1.8446744073709552e19"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
      {-inf, "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_decimal_text(c.value), c.plain) << c.plain;
    EXPECT_EQ(serde_float_text(c.value), c.serde) << c.plain;
  }
}

}  // namespace
}  // namespace tovimera
