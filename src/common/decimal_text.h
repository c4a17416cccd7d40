// Decimal texts of floating-point numbers, in the forms the system's texts
// use. Every number the system writes as text goes through here or through
// std::to_chars, never printf or iostreams: GTK sets the process locale from
// the environment, and a German one would turn 1.4 into "1,4".
#ifndef TOVIMERA_COMMON_DECIMAL_TEXT_H_
#define TOVIMERA_COMMON_DECIMAL_TEXT_H_

#include <string>

namespace tovimera {

// The fewest significant digits that read back as `value` (finite):
// value = digits * 10^exponent, digits without leading or trailing zeros
// ("0" for zero).
struct ShortestDecimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};
ShortestDecimal shortest_decimal(double value);

// Plain notation, never an exponent, no fraction for whole numbers:
// "100", "12.5", "0.0000001", "-0"; "NaN", "inf", "-inf".
std::string plain_decimal_text(double value);

// serde_json's form: ".0" on whole numbers, an exponent outside 1e-5..1e16:
// "5.0", "5000.0", "0.00001", "1e300", "1.8446744073709552e19".
std::string serde_float_text(double value);

// Exactly `decimals` (0 or more) digits after the point, rounded as "%.Nf"
// rounds in the C locale (a tie goes to the even digit): "1.4", "2.0",
// "0.1"; "NaN", "inf", "-inf".
std::string fixed_decimal_text(double value, int decimals);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_DECIMAL_TEXT_H_
