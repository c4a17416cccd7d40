#include "common/http_url.h"

#include <gtest/gtest.h>

#include "common/http_head.h"

namespace tovimera {
namespace {

TEST(HttpUrl, AuthorityIsSplitAtTheLastColonOnlyBeforeAValidPort) {
  struct Case {
    std::string_view after_scheme, authority, host;
    uint16_t port;
    std::string_view path;
  };
  const Case cases[] = {
      {"host", "host", "host", 80, "/"},
      {"host/", "host", "host", 80, "/"},
      {"host:8080/a/b?x=1", "host:8080", "host", 8080, "/a/b?x=1"},
      {"host:abc/x", "host:abc", "host:abc", 80, "/x"},
      {"host:", "host:", "host:", 80, "/"},
      {"host:+81", "host:+81", "host", 81, "/"},
      {"host:65536", "host:65536", "host:65536", 80, "/"},
      {"[::1]:90/p", "[::1]:90", "[::1]", 90, "/p"},
      {":80", ":80", "", 80, "/"},
  };
  for (const Case& c : cases) {
    const HttpTarget target = split_http_target(c.after_scheme);
    EXPECT_EQ(target.authority, c.authority) << c.after_scheme;
    EXPECT_EQ(target.host, c.host) << c.after_scheme;
    EXPECT_EQ(target.port, c.port) << c.after_scheme;
    EXPECT_EQ(target.path, c.path) << c.after_scheme;
  }
}

TEST(HttpUrl, ChunkSizeTexts) {
  EXPECT_EQ(parse_chunk_size("1A").value(), 26u);
  EXPECT_EQ(parse_chunk_size("+ff").value(), 255u);
  EXPECT_EQ(parse_chunk_size("ffffffffffffffff").value(), UINT64_MAX);
  EXPECT_EQ(parse_chunk_size("").error(), "cannot parse integer from empty string");
  EXPECT_EQ(parse_chunk_size("+").error(), "invalid digit found in string");
  EXPECT_EQ(parse_chunk_size("5;x=1").error(), "invalid digit found in string");
  EXPECT_EQ(parse_chunk_size("10000000000000000").error(), "number too large to fit in target type");
}

}  // namespace
}  // namespace tovimera
