/*
 * Writes doubles as decimal text without the locale. shortest_decimal takes std::to_chars'
 * shortest scientific form and splits it into a sign, the significant digits and a power of ten.
 * plain_decimal_text and serde_float_text place the point from those parts, and fixed_decimal_text
 * asks to_chars for a set number of decimals. Non-finite values get the same three texts in each.
 */
#include "common/decimal_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tovimera {

ShortestDecimal shortest_decimal(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, result.ptr - buffer);
  ShortestDecimal out;
  // Negative zero prints as "-0e+00", so it keeps its sign with digits "0".
  if (text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  // The mantissa with its point dropped: "1.25e+02" gives "125".
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  std::string_view exponent_text = text.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  // to_chars' exponent belongs to the first digit; subtracting the count of further digits makes
  // it the power of the last. "1.5e-03" gives digits "15" and exponent -3-1 = -4, which is 0.0015.
  out.exponent = out.digits == "0" ? 0 : exponent - static_cast<int>(out.digits.size() - 1);
  return out;
}

namespace {

std::string non_finite_text(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string plain_decimal_text(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  const ShortestDecimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  const int length = static_cast<int>(d.digits.size());
  const int point = length + d.exponent;  // digits before the decimal point
  if (d.exponent >= 0) {
    out += d.digits;
    if (d.digits != "0") out.append(static_cast<size_t>(d.exponent), '0');
  } else if (point > 0) {
    // Digits "125" with exponent -1 give point 2, so "12.5".
    out += d.digits.substr(0, point) + "." + d.digits.substr(point);
  } else {
    // Digits "1" with exponent -7 give point -6, so "0." plus six zeros plus "1": "0.0000001".
    out += "0." + std::string(static_cast<size_t>(-point), '0') + d.digits;
  }
  return out;
}

std::string serde_float_text(double value) {
  if (!std::isfinite(value)) return non_finite_text(value);
  const ShortestDecimal d = shortest_decimal(value);
  std::string out = d.negative ? "-" : "";
  // Zero takes no exponent form; negative zero gives "-0.0".
  if (d.digits == "0") return out + "0.0";
  const int length = static_cast<int>(d.digits.size());
  const int k = d.exponent;
  const int kk = length + k;  // 10^(kk-1) <= |value| < 10^kk
  // 5000 gives digits "5", k 3 and kk 4, so "5000.0".
  if (k >= 0 && kk <= 16) {
    out += d.digits + std::string(static_cast<size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += d.digits.substr(0, kk) + "." + d.digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<size_t>(-kk), '0') + d.digits;
  } else {
    out += d.digits.substr(0, 1);
    if (length > 1) out += "." + d.digits.substr(1);
    // 1e300 gives digits "1" and kk 301, so "1e300". 2^64 gives 17 digits and kk 20, so
    // "1.8446744073709552e19".
    out += "e" + std::to_string(kk - 1);
  }
  return out;
}

std::string fixed_decimal_text(double value, int decimals) {
  if (!std::isfinite(value)) return non_finite_text(value);
  // A sign, 309 digits before the point at most, the point and the fraction.
  std::string out(320 + static_cast<size_t>(decimals), '\0');
  const auto result = std::to_chars(out.data(), out.data() + out.size(), value,
                                    std::chars_format::fixed, decimals);
  out.resize(static_cast<size_t>(result.ptr - out.data()));
  return out;
}

}  // namespace tovimera
