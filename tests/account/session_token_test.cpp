/*
 * Checks that a SessionToken keeps its raw text exactly while reporting blankness, a trimmed form
 * and a prefix of at most eight characters. Whitespace includes the ideographic space. Tokens
 * stored in a growing vector or copied must still answer from their own text.
 */
#include "account/session_token.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(SessionToken, KeepsTheRawTextAndTrimsOnce) {
  struct Case {
    std::string_view raw;
    bool blank;
    std::string_view trimmed;
    std::string_view prefix;
  };
  const Case cases[] = {
      {"", true, "", ""},
      {" \t\u3000", true, "", ""},
      {" tok-1 ", false, "tok-1", "tok-1"},
      {"abcdefgh", false, "abcdefgh", "abcdefgh"},
      {"\tabcdefghijkl\n", false, "abcdefghijkl", "abcdefgh"},
      // Characters, not bytes: a character is never cut in half.
      {"令牌一二三四五六七八", false, "令牌一二三四五六七八", "令牌一二三四五六"},
  };
  for (const Case& c : cases) {
    const SessionToken token(c.raw);
    EXPECT_EQ(token.raw(), c.raw);
    EXPECT_EQ(token.is_blank(), c.blank) << c.raw;
    EXPECT_EQ(token.trimmed(), c.trimmed) << c.raw;
    EXPECT_EQ(token.prefix(), c.prefix) << c.raw;
  }
}

TEST(SessionToken, CopiesKeepTheirOwnText) {
  std::vector<SessionToken> tokens;
  // Twenty emplacements make the vector reallocate, so moved tokens are checked too.
  for (int i = 0; i < 20; ++i) tokens.emplace_back(" t" + std::to_string(i) + " ");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tokens[i].trimmed(), "t" + std::to_string(i));
  const SessionToken copy = tokens[3];
  EXPECT_EQ(copy.trimmed(), "t3");
}

}  // namespace
}  // namespace tovimera
