/*
 * Checks three ways of writing a double as text. plain_decimal_text writes every digit with no
 * exponent. serde_float_text gives the shortest round-trip digits, adds ".0" to whole numbers and
 * uses an exponent for very small or very large values. fixed_decimal_text rounds to a set number
 * of decimals exactly as printf "%.Nf" does in the C locale.
 */
#include "common/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
  // 1234567890123456.0 keeps ".0" while 1e16 and 1e-7 switch to an exponent and 0.00001 does not.
  // 2^64 shows its shortest round-trip digits, then zeros, in plain form.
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

TEST(DecimalText, FixedFormRoundsAsPrintfInTheCLocale) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Rounding works on the exact binary value. 1.25 is exact, so the tie goes to even, giving 1.2.
  // 0.35 is stored slightly low, so it gives 0.3. -0.04 keeps its sign as "-0.0".
  const Case cases[] = {
      {1.4305, 1, "1.4"},
      {0.0, 1, "0.0"},
      {-0.04, 1, "-0.0"},
      {1.25, 1, "1.2"},   // a tie goes to the even digit
      {1.75, 1, "1.8"},
      {0.35, 1, "0.3"},   // the double just below 0.35
      {2.5, 0, "2"},
      {1e20, 2, "100000000000000000000.00"},
      {std::numeric_limits<double>::infinity(), 1, "inf"},
      {std::numeric_limits<double>::quiet_NaN(), 1, "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_decimal_text(c.value, c.decimals), c.text) << c.text;

  // Every size the download texts show, against printf itself (the test
  // runs in the C locale).
  char expected[64];
  // Multiples of 1/1024 are exact doubles, so many values such as 1.25 are true ties. ASSERT stops
  // at the first mismatch instead of reporting thousands.
  for (uint64_t kib = 0; kib < 64 * 1024; ++kib) {
    const double value = static_cast<double>(kib) / 1024;
    std::snprintf(expected, sizeof expected, "%.1f", value);
    ASSERT_EQ(fixed_decimal_text(value, 1), expected) << kib;
  }
}

}  // namespace
}  // namespace tovimera
