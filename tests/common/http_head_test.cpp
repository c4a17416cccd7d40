/*
 * Tests the HTTP reply head helpers. A status line yields its second whitespace-separated word
 * unchecked. The decimal parsers take an optional single plus and digits within range.
 * split_http_reply cuts at the first CRLF CRLF. http_status_of_head reads a numeric status from
 * the first line, and http_head_lines splits at LF, dropping a CR only when it sits right before
 * the LF. is_chunked_head looks for one exact header line in any letter case.
 */
#include "common/http_head.h"

#include <gtest/gtest.h>

namespace tovimera {
namespace {

TEST(ParseHttpStatusCode, GivesTheSecondWordUnchecked) {
  // Words split at any Unicode white space, including U+3000 and the no-break space; fewer than
  // two words gives nullopt, and "2OO" or "OK" is returned as it stands.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"HTTP/1.1 200 OK", "200"},
      {"HTTP/1.1 404 Not Found", "404"},
      {"HTTP/1.1 200", "200"},
      {"   HTTP/1.1    503   Busy  ", "503"},
      {"HTTP/1.1\t204\tNo Content", "204"},
      {"HTTP/1.1\u3000201\u00a0Created", "201"},  // Unicode white space separates too
      {"HTTP/1.1 OK", "OK"},
      {"HTTP/1.1 2OO OK", "2OO"},
      {"HTTP/1.1", std::nullopt},
      {"  HTTP/1.1  ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(parse_http_status_code(line), expected) << line;
  }
}

TEST(ParseU16Decimal, AcceptsOnePlusAndDigitsUpTo65535) {
  // Leading zeros are allowed ("065535" gives 65535), but a second plus, a minus, a space on
  // either side or anything above 65535 fails, even a value too long for 64 bits.
  const std::pair<std::string_view, std::optional<uint16_t>> cases[] = {
      {"0", 0},          {"80", 80},      {"+81", 81},       {"065535", 65535},
      {"65535", 65535},  {"65536", {}},   {"99999", {}},     {"", {}},
      {"+", {}},         {"++1", {}},     {"-1", {}},        {"8a", {}},
      {" 80", {}},       {"80 ", {}},     {"99999999999999999999", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_u16_decimal(text), expected) << "'" << text << "'";
  }
}

TEST(ParseU64Decimal, AcceptsOnePlusAndDigitsWithoutOverflow) {
  // 2^64−1 is the largest value accepted and one more overflows; leading zeros do not count
  // against the length.
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"0", 0},
      {"+10", 10},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", {}},
      {"000000000000000000000000000001", 1},
      {"", {}},
      {"+", {}},
      {"1 0", {}},
      {"0x10", {}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_u64_decimal(text), expected) << "'" << text << "'";
  }
}

TEST(HttpReplyHead, SplitsAtTheFirstEmptyLineAndReadsTheStatus) {
  // Only the first "\r\n\r\n" separates head from body; later ones stay in the body.
  const std::string reply = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody\r\n\r\nmore";
  const std::optional<HttpReplyParts> parts = split_http_reply(reply);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->head, "HTTP/1.1 200 OK\r\nA: b");
  EXPECT_EQ(parts->body, "body\r\n\r\nmore");
  // The head is "HTTP/1.1 200 OK" (15 bytes), CRLF (2) and "A: b" (4), so the separator starts at
  // offset 21.
  EXPECT_EQ(find_http_head_end(reply), 21u);
  // Bare LF pairs are no separator, so the reply has no head end.
  EXPECT_FALSE(split_http_reply("HTTP/1.1 200 OK\r\n\n\nbody"));
  EXPECT_FALSE(split_http_reply(""));

  EXPECT_EQ(http_status_of_head("HTTP/1.1 204 No Content\r\nX: y"), 204);
  EXPECT_EQ(http_status_of_head("  HTTP/1.0 301"), 301);
  // 99999 is outside the u16 range, and a non-numeric status word gives none even when a later
  // line holds digits.
  EXPECT_EQ(http_status_of_head("HTTP/1.1 99999 Odd"), std::nullopt);
  EXPECT_EQ(http_status_of_head("HTTP/1.1 OK\r\nX: 200"), std::nullopt);
  EXPECT_EQ(http_status_of_head(""), std::nullopt);
  // Only a CR directly before the LF belongs to the line end.
  const std::vector<std::string_view> lines = http_head_lines("a\r\nb\rc\nd\r");
  // "b\rc" keeps its lone CR, and the final "d\r" keeps its CR because no LF follows.
  EXPECT_EQ(lines, (std::vector<std::string_view>{"a", "b\rc", "d\r"}));
}

TEST(IsChunkedHead, OnlyTheExactLineInAnyLetterCaseCounts) {
  // Only the name, a single space and "chunked" count; other spacing, a list of codings, trailing
  // blanks or a longer header name fail.
  const std::pair<std::string_view, bool> cases[] = {
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", true},
      {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\nX: y", true},
      {"HTTP/1.1 200 OK\ntransfer-encoding: Chunked\n", true},
      {"Transfer-Encoding: chunked", true},  // the status line takes part too
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked ", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:\tchunked", false},
      {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked", false},
  };
  for (const auto& [head, expected] : cases) EXPECT_EQ(is_chunked_head(head), expected) << head;
}

}  // namespace
}  // namespace tovimera
