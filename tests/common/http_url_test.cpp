#include "common/http_url.h"

#include <gtest/gtest.h>

#include "common/http_head.h"
#include "common/text.h"
#include "support/request_line_breakers.h"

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

// Every client takes its URL apart here, so a byte that would end or split
// the request line never reaches one, whichever client sends it.
TEST(HttpUrl, ARequestUrlWithABlankOrControlByteIsRefusedInTheClientsWords) {
  const HttpUrlNames names{.url = "sample URL", .host = "sample host"};
  for (const auto& [bytes, escaped] : testing::request_line_breakers()) {
    SCOPED_TRACE(escaped);
    const std::string url = "http://127.0.0.1:9/a" + bytes + "b?q";
    Result<HttpTarget> target = parse_request_url(url, names);
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error(), "sample URL must not contain blanks or control characters; rejected "
                              "http://127.0.0.1:9/a" + escaped + "b?q");
    EXPECT_EQ(target.error_code(), ErrorCode::kInvalidInput);
    EXPECT_FALSE(fits_request_line(url));
    EXPECT_EQ(escape_blanks_and_controls(bytes), escaped);
    // In the authority it would reach the Host line as well.
    EXPECT_FALSE(parse_request_url("http://a" + bytes + "b/x", names).ok());
  }
  // The scheme and host checks keep their own texts.
  EXPECT_EQ(parse_request_url("https://a b/", names).error(),
            "only http:// sample URLs are supported in this build");
  EXPECT_EQ(parse_request_url("http:// /x", names).error(), "sample host is required");
  // Bytes above ASCII are no separators and pass as they are.
  Result<HttpTarget> target = parse_request_url("http://h:81/版本/x?y=%20", names);
  ASSERT_TRUE(target.ok()) << target.error();
  EXPECT_EQ(target->host, "h");
  EXPECT_EQ(target->port, 81);
  EXPECT_EQ(target->path, "/版本/x?y=%20");
  EXPECT_EQ(escape_blanks_and_controls("版本 %41"), "版本%20%41");
}

// An IPv6 host keeps its brackets in the target, for the Host header; a
// host with brackets that do not hold exactly one IPv6 address is refused
// before any connection, in the client's words.
TEST(HttpUrl, ABracketedHostMustBeOneIpv6Address) {
  const HttpUrlNames names{.url = "sample URL", .host = "sample host"};
  struct Accepted {
    std::string_view url, authority, host;
    uint16_t port;
  };
  const Accepted accepted[] = {
      {"http://[::1]:9999/api/tovimera", "[::1]:9999", "[::1]", 9999},
      {"http://[::1]/x", "[::1]", "[::1]", 80},
      {"http://[2001:db8::7]", "[2001:db8::7]", "[2001:db8::7]", 80},
      {"http://[::ffff:127.0.0.1]:81/", "[::ffff:127.0.0.1]:81", "[::ffff:127.0.0.1]", 81},
  };
  for (const Accepted& c : accepted) {
    Result<HttpTarget> target = parse_request_url(c.url, names);
    ASSERT_TRUE(target.ok()) << c.url << ": " << target.error();
    EXPECT_EQ(target->authority, c.authority) << c.url;
    EXPECT_EQ(target->host, c.host) << c.url;
    EXPECT_EQ(target->port, c.port) << c.url;
  }
  const std::string_view refused[] = {
      "http://[::1:9999/api",  // no "]"
      "http://[::1",
      "http://::1]:80/",
      "http://[]:80/",
      "http://[]",
      "http://[abc]:80/",
      "http://[127.0.0.1]/",
      "http://[fe80::1%25eth0]/",
      "http://[::1]x/",
      "http://[::1]:/",
      "http://[::1]:http/",
      "http://[::1]:65536/",
      "http://[::1]:80:81/",
      "http://[::1]]:80/",
      "http://[[::1]]:80/",
      "http://a[::1]/",
  };
  for (const std::string_view url : refused) {
    Result<HttpTarget> target = parse_request_url(url, names);
    ASSERT_FALSE(target.ok()) << url;
    EXPECT_EQ(target.error(), "sample URL must write an IPv6 host as [address] or "
                              "[address]:port; rejected " + std::string(url));
    EXPECT_EQ(target.error_code(), ErrorCode::kInvalidInput);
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
