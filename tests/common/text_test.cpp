/*
 * Tests the UTF-8 helpers from common/text.h against fixed tables of bytes. The error text either
 * names the length of a bad sequence and the index where valid text ends, or reports an incomplete
 * tail. The prefix helper cuts by scalar values rather than bytes. The fast validity check must
 * agree with the error text at every offset, and splitting treats runs of Unicode white space as
 * separators.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(Utf8ErrorText, NamesTheSequenceLengthAndWhereValidTextEnds) {
  // A nullopt expectation means the bytes are valid. A sequence cut off by the end of the text
  // reads "incomplete", while one cut off by a plain letter counts only the bytes before that
  // letter.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"plain \xe4\xb8\xad\xe6\x96\x87", std::nullopt},
      {"\xff\xfe", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"a\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 1"},  // overlong
      {"a\xe4\xb8x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // surrogate
      {"\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xc3", "incomplete utf-8 byte sequence from index 2"},
      {"ok\xe4\xb8", "incomplete utf-8 byte sequence from index 2"},
      {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
      {"ok\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
  };
  for (const auto& [bytes, expected] : cases) {
    // PrintToString shows the failing case's bytes escaped, so a failure names the case.
    EXPECT_EQ(utf8_error_text(bytes), expected) << ::testing::PrintToString(bytes);
  }
}

TEST(LeadingScalarValues, CountsCharactersNotBytes) {
  // A count of zero gives an empty prefix, and a count beyond the text's length gives the whole
  // text unchanged.
  const struct {
    std::string_view text;
    size_t count;
    std::string_view want;
  } cases[] = {
      {"", 3, ""},
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 9, "abc"},
      {"\xe4\xb8\xad\xe6\x96\x87x", 1, "\xe4\xb8\xad"},
      {"\xe4\xb8\xad\xe6\x96\x87x", 2, "\xe4\xb8\xad\xe6\x96\x87"},
      {"a\xf0\x9f\x98\x80" "b", 2, "a\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(leading_scalar_values(c.text, c.count), c.want)
        << ::testing::PrintToString(c.text) << " " << c.count;
  }
}

TEST(IsValidUtf8, AgreesWithTheErrorTextAtEveryAlignment) {
  // The check passes ASCII eight bytes at a time: every fault must still be
  // found wherever it falls within or after such a run.
  const std::string_view samples[] = {
      "plain", "\xe4\xb8\xad\xe6\x96\x87", "\xff", "\x80", "\xc0\xaf", "\xe4\xb8x",
      "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98", "\xf4\x90\x80\x80", "\xc3",
  };
  // Leads from 0 to 17 put each sample at every offset across two eight-byte runs and one more.
  for (size_t lead = 0; lead <= 17; ++lead) {
    // Tail takes only 0 and 9: the fault either ends the text or is followed by a full eight-byte
    // run.
    for (size_t tail = 0; tail <= 9; tail += 9) {
      for (std::string_view sample : samples) {
        const std::string text = std::string(lead, 'a') + std::string(sample) + std::string(tail, 'z');
        EXPECT_EQ(is_valid_utf8(text), !utf8_error_text(text).has_value())
            << ::testing::PrintToString(text);
      }
    }
  }
}

TEST(SplitWhiteSpace, RunsOfUnicodeWhiteSpaceSeparateWords) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), Words{});
  EXPECT_EQ(split_white_space(" \t\u3000 "), Words{});
  EXPECT_EQ(split_white_space("one"), Words{"one"});
  EXPECT_EQ(split_white_space("  one \u2028\u00a0two\tthree "), (Words{"one", "two", "three"}));
  // The invalid byte is not white space, so it stays inside its word.
  EXPECT_EQ(split_white_space("a\xff b"), (Words{"a\xff", "b"}));
}

}  // namespace
}  // namespace tovimera
