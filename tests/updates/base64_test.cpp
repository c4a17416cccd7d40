/*
 * Pins the strict base64 decoder: canonical padded text decodes, and every other input fails with
 * one exact message naming the first bad symbol's code and offset, the length, the padding or the
 * last symbol.
 */
#include "updates/base64.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

// One table row; the second field holds the decoded bytes when ok is true and the exact error text
// when it is false.
struct Case {
  std::string_view text;
  std::string_view decoded_or_error;
  bool ok;
};

TEST(Base64Strict, DecodesCanonicalPaddedText) {
  // Empty input decodes to empty text, and "+/+/" covers the two non-alphanumeric symbols of the
  // standard alphabet.
  const Case cases[] = {
      {"", "", true},         {"Zg==", "f", true},       {"Zm8=", "fo", true},
      {"Zm9v", "foo", true},  {"Zm9vYmFy", "foobar", true}, {"+/+/", "\xfb\xff\xbf", true},
  };
  for (const Case& c : cases) {
    Result<std::string> decoded = decode_base64_strict(c.text);
    ASSERT_TRUE(decoded.ok()) << c.text << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.decoded_or_error) << c.text;
  }
}

TEST(Base64Strict, RefusesEverythingElseWithTheDocumentedMessage) {
  // Lengths of 1 mod 4 ("Z", "Zm9vZ") fail on length, while 2 or 3 mod 4 fail as missing padding;
  // '=' anywhere but the last one or two places is refused at its own offset; "Zh==" fails because
  // its last symbol leaves unused bits set.
  const Case cases[] = {
      {" Zm9v", "Invalid symbol 32, offset 0.", false},
      {"Zm9v ", "Invalid symbol 32, offset 4.", false},
      {"Zm9v\n", "Invalid symbol 10, offset 4.", false},
      {"Zm_vZm9v", "Invalid symbol 95, offset 2.", false},
      {"Zm-v", "Invalid symbol 45, offset 2.", false},
      {"=AAA", "Invalid symbol 61, offset 0.", false},
      {"Z===", "Invalid symbol 61, offset 1.", false},
      {"Zg=A", "Invalid symbol 61, offset 2.", false},
      {"Zg===", "Invalid symbol 61, offset 2.", false},
      {"Zg==Zg==", "Invalid symbol 61, offset 2.", false},
      {"Zm9vZm9v====", "Invalid symbol 61, offset 8.", false},
      {"Z", "Invalid input length: 1", false},
      {"Zm9vZ", "Invalid input length: 5", false},
      {"Zg", "Invalid padding", false},
      {"Zg=", "Invalid padding", false},
      {"Zm9", "Invalid padding", false},
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
  };
  for (const Case& c : cases) {
    Result<std::string> decoded = decode_base64_strict(c.text);
    ASSERT_FALSE(decoded.ok()) << c.text;
    EXPECT_EQ(decoded.error(), c.decoded_or_error) << c.text;
  }
}

}  // namespace
}  // namespace tovimera
