/*
 * Tests decoding of HTTP chunked bodies, both in one call through decode_chunked_body and step by
 * step through ChunkDecoder's feed, ended and finish. The whole-body table pairs each input with
 * its decoded text or its exact error text. The streamed tests show that byte-at-a-time feeding
 * gives the same output. They also show that once the zero-size chunk or a fault is seen, the
 * decoder ends, drops later input, and finish reports any fault.
 */
#include "common/chunk_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tovimera {
namespace {

TEST(ChunkDecoder, WholeBodyTable) {
  // Size lines are hex ("1A" is 26 letters), with spaces around them or a leading plus allowed.
  // The two bytes after a chunk's data are not checked ("helloXY"), and a bare "0\r\n" is a whole
  // empty body. Anything after the last chunk, a trailer included, is dropped.
  const std::pair<std::string, std::string> decoded[] = {
      {"5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"0\r\n", ""},
      {"5\r\nhelloXY0\r\n", "hello"},
      {" 1A \r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n", "abcdefghijklmnopqrstuvwxyz"},
      {"+3\r\nabc\r\n0\r\ntrailer: ignored\r\n", "abc"},
  };
  for (const auto& [body, expected] : decoded) {
    EXPECT_EQ(decode_chunked_body(body).value(), expected) << body;
  }
  // A body cut after a data chunk's CRLF wants another size line. Extensions after ';' are not
  // parsed. Seventeen hex digits exceed 64 bits, while "fffffffffffffffe" parses yet is refused as
  // an overflow rather than as a truncation.
  const std::pair<std::string, std::string> refused[] = {
      {"", "chunked body missing size line"},
      {"5", "chunked body missing size line"},
      {"5\r\nhello", "chunked body truncated"},
      {"5\r\nhello\r", "chunked body truncated"},
      {"5\r\nhello\r\n", "chunked body missing size line"},
      {"5;x=1\r\nhello\r\n0\r\n", "invalid chunk size: invalid digit found in string"},
      {"\r\n", "invalid chunk size: cannot parse integer from empty string"},
      {"10000000000000000\r\n", "invalid chunk size: number too large to fit in target type"},
      {"+\r\n", "invalid chunk size: invalid digit found in string"},
      {"fffffffffffffffe\r\nab", "chunk size overflow"},
      {std::string(100000, '7') + "\r\n", "invalid chunk size: invalid digit found in string"},
  };
  for (const auto& [body, error] : refused) {
    // The cut keeps the 100000-digit case from flooding a failure message.
    EXPECT_EQ(decode_chunked_body(body).error(), error) << body.substr(0, 40);
  }
}

TEST(ChunkDecoder, FedAByteAtATimeGivesTheSameAnswer) {
  ChunkDecoder decoder;
  std::string out;
  for (const char c : std::string(" 1A \r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n")) {
    // The size line and each CRLF arrive split across calls, so the decoder must carry partial
    // lines between feeds.
    decoder.feed(std::string_view(&c, 1), [&](std::string_view data) { out.append(data); });
  }
  EXPECT_TRUE(decoder.finish().ok());
  EXPECT_EQ(out, "abcdefghijklmnopqrstuvwxyz");
}

// A reader stops at the zero-size chunk or the first fault instead of waiting
// for the peer to close; whatever follows is never decoded.
TEST(ChunkDecoder, EndsAtTheLastChunkOrTheFirstFault) {
  const auto ignore = [](std::string_view) {};
  ChunkDecoder complete;
  complete.feed("3\r\nabc\r\n", ignore);
  // A finished data chunk does not end the body, since more chunks may follow.
  EXPECT_FALSE(complete.ended());
  complete.feed("0\r\n", ignore);
  EXPECT_TRUE(complete.ended());
  std::string after;
  // After the end, feeds produce no output at all.
  complete.feed("3\r\nxyz\r\n", [&](std::string_view data) { after.append(data); });
  EXPECT_EQ(after, "");
  EXPECT_TRUE(complete.finish().ok());

  ChunkDecoder broken;
  // "zz" is not hex, so the decoder ends at once and holds the error for finish.
  broken.feed("zz\r\n", ignore);
  EXPECT_TRUE(broken.ended());
  EXPECT_EQ(broken.finish().error(), "invalid chunk size: invalid digit found in string");
}

}  // namespace
}  // namespace tovimera
