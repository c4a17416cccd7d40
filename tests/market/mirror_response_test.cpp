/*
 * Tests the helpers that read a controlled mirror's HTTP response head: finding the body length,
 * deciding whether the body is chunked, and turning read failures into errors.
 */
#include "market/mirror_response.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tovimera {
namespace {

// Header names match in any letter case, even with blanks around them. A leading plus is accepted.
// A value that does not parse, such as abc or a number past the uint64 range, is skipped so a
// later line can count. A negative value, a line with no colon or a prefixed name gives no length.
TEST(MirrorResponse, TheFirstReadableContentLengthCounts) {
  const std::pair<std::string, std::optional<uint64_t>> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 10", 10},
      {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH:+7\r\nContent-Length: 9", 7},
      {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\nContent-Length: 10", 10},
      {"HTTP/1.1 200 OK\r\n  content-length  :\t12 ", 12},
      {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\nContent-Length: 3", 3},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1", std::nullopt},
      {"HTTP/1.1 200 OK\r\nContent-Length 10", std::nullopt},
      {"HTTP/1.1 200 OK\r\nX-Content-Length: 10", std::nullopt},
      {"HTTP/1.1 200 OK", std::nullopt},
  };
  for (const auto& [head, expected] : cases) {
    EXPECT_EQ(mirror_content_length(head), expected) << head;
  }
}

// The name matches in any case and so does the value, but the value must follow exactly one space
// with nothing after it.
TEST(MirrorResponse, OnlyTheExactTransferEncodingLineIsChunked) {
  const std::pair<std::string, bool> cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", true},
      {"HTTP/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\nX: y", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked ", false},
  };
  for (const auto& [head, chunked] : cases) {
    EXPECT_EQ(mirror_response_is_chunked(head), chunked) << head;
  }
}

// An error built from text alone comes out as a transport failure, while a timeout keeps its code.
// The text gains the prefix shown.
TEST(MirrorResponse, ReadFailuresKeepTheirKind) {
  Error read = mirror_read_error(Error{"Connection reset by peer (os error 104)"});
  EXPECT_EQ(read.text, "controlled mirror read failed: Connection reset by peer (os error 104)");
  EXPECT_EQ(read.code, ErrorCode::kTransport);
  EXPECT_EQ(mirror_read_error(Error{ErrorCode::kTimeout, "slow"}).code, ErrorCode::kTimeout);
  EXPECT_EQ(mirror_missing_status_error().text, "controlled mirror response missing status");
}

}  // namespace
}  // namespace tovimera
