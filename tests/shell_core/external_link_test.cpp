#include "shell_core/external_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovimera {
namespace {

TEST(IsOpenableExternalLink, MatchesOnlyMailPhoneAndWebLinks) {
  struct Case {
    std::string url;
    bool want;
  };
  const std::vector<Case> cases = {
      {"https://pay.example.com/order/1", true},
      {"http://a.b", true},
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"tel:4008001234", true},
      {"https://_x", true},
      {"https://a", false},             // ".+" needs a character after the word character
      {"https://a\nb", false},          // "." never matches a line feed
      {"https://a\rb", true},
      {"https://", false},
      {"https:///etc/passwd", false},   // no word character after the slashes
      {"https://-x.example", false},
      {"https://例子.cn", false},
      {"HTTPS://example.com", false},   // the prefixes are case-sensitive
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"tovimera://app/index.html", false},
      {" https://example.com", false},
      {"mailto:", false},
      {"tel:+8613800000000", false},    // "+" is not a word character
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_openable_external_link(c.url), c.want) << c.url;
}

}  // namespace
}  // namespace tovimera
