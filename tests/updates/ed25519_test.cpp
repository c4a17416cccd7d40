#include "updates/ed25519.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

std::string encoded_y(unsigned char y, bool sign_bit) {
  std::string key(32, '\0');
  key[0] = static_cast<char>(y);
  if (sign_bit) key[31] = static_cast<char>(0x80);
  return key;
}

TEST(Ed25519PublicKey, OnlyEncodingsOfCurvePointsDecompress) {
  // Whether (y^2 - 1) / (d y^2 + 1) is a square modulo 2^255 - 19; the sign
  // bit never matters, not even for x = 0 (y = 1).
  const std::pair<unsigned char, bool> cases[] = {
      {0, true},  {1, true},   {2, false},  {3, true},  {4, true},  {7, false},
      {8, false}, {9, true},   {11, false}, {14, true}, {17, false}, {18, true},
  };
  for (const auto& [y, is_point] : cases) {
    for (const bool sign_bit : {false, true}) {
      const Status checked = check_ed25519_public_key(encoded_y(y, sign_bit));
      EXPECT_EQ(checked.ok(), is_point) << "y=" << int(y) << " sign=" << sign_bit;
      if (!checked.ok()) {
        EXPECT_EQ(checked.error(), "signature error: Cannot decompress Edwards point");
      }
    }
  }
}

}  // namespace
}  // namespace tovimera
