/*
 * Tests for the small HTTP client used for updates: http_get and fetch_text read a reply into
 * memory, and http_download writes it to a file. Each test starts a ScriptedServer on loopback
 * that reads the request and sends scripted bytes, sometimes pausing or holding the connection
 * open. The tests check the exact request bytes and the refusals made before connecting. They also
 * cover status and head parsing, chunked decoding, read time-outs, the in-memory size cap, UTF-8
 * checking, streaming a large body to disk, the slow-transfer (trickle) rule, and that a failed
 * download leaves the earlier file in place.
 */
#include "updates/update_http.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "common/sha256.h"
#include "support/error_of.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::hold;
using testing::http_reply;
using testing::read_request;
using testing::sandbox;
using testing::ScriptedServer;
using testing::send;

// The header line that, when matched exactly, switches the reader to chunked decoding.
constexpr std::string_view kChunked = "Transfer-Encoding: chunked\r\n";

// Writes the head lines exactly as given with no Content-Length, so without chunking the body ends
// only when the server closes.
std::string raw_reply(std::string_view head_lines, std::string_view body) {
  return "HTTP/1.1 200 OK\r\n" + std::string(head_lines) + "\r\n" + std::string(body);
}

// One connection that reads the request, sends the reply and then closes, ending the body.
ScriptedServer serving(std::string reply) {
  return ScriptedServer({{read_request(), send(std::move(reply))}});
}

TEST(UpdateHttp, SendsTheDocumentedRequestAndReturnsTheBody) {
  ScriptedServer server = serving(http_reply("200 OK", "manifest body"));
  EXPECT_EQ(http_get(server.url("/a/b?x=1")).value(), "manifest body");
  // The Host header carries the address without the server's port, and the query string stays in
  // the request path.
  EXPECT_EQ(server.requests().at(0),
            "GET /a/b?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\nConnection: close\r\n\r\n");

  ScriptedServer root = serving(http_reply("204 No Content", ""));
  // A URL with no path and one with "/" both send "GET /".
  EXPECT_EQ(http_get(root.url()).value(), "");
  EXPECT_EQ(http_get(root.url("/")).value(), "");
  for (const std::string& request : root.requests()) EXPECT_TRUE(request.starts_with("GET / HTTP/1.1\r\n"));
}

TEST(UpdateHttp, ReachesABracketedIpv6HostAndNamesItInTheHostHeader) {
  ScriptedServer server({{read_request(), send(http_reply("200 OK", "manifest body"))}},
                        testing::LoopbackAddress::kIpv6);
  // The route maps the server's own port to itself on ::1, so the dial lands on the IPv6 server.
  testing::route_to_ipv6_loopback("::1", server.port(), server.port());
  Result<std::string> body = http_get(server.url("/m.json"));
  ASSERT_TRUE(body.ok()) << body.error();
  EXPECT_EQ(*body, "manifest body");
  // An IPv6 literal goes back into brackets in the Host header.
  EXPECT_EQ(server.requests().at(0),
            "GET /m.json HTTP/1.1\r\nHost: [::1]\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

TEST(UpdateHttp, RefusalsBeforeAnyConnection) {
  EXPECT_EQ(http_get("HTTP://127.0.0.1/x").error(), "only http:// update URLs are supported in this build");
  EXPECT_EQ(http_get("https://127.0.0.1/x").error(), "only http:// update URLs are supported in this build");
  EXPECT_EQ(http_get("http://:80/x").error(), "update host is required");
  // A host of only a blank counts as missing.
  EXPECT_EQ(http_get("http:// /x").error(), "update host is required");
  // Port 99999 is out of range, so the bracketed host is refused with the message about the
  // accepted IPv6 forms.
  EXPECT_EQ(http_get("http://[::1]:99999/x").error(),
            "update URL must write an IPv6 host as [address] or [address]:port; rejected "
            "http://[::1]:99999/x");
  // A loopback port with nothing listening gives the system's connection-refused error, quoted
  // with its error number.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/";
  EXPECT_EQ(http_get(closed).error(), "http connect failed: Connection refused (os error 111)");
}

TEST(UpdateHttp, StatusAndHeadErrors) {
  // Any status other than success is an error, and redirects are not followed. The status must be
  // three digits, so "2OO" made with letters fails. A head without its blank line fails as well.
  const std::pair<std::string, std::string> cases[] = {
      {http_reply("404 Not Found", "missing"), "http returned 404"},
      {http_reply("301 Moved", "", "Location: /elsewhere\r\n"), "http returned 301"},
      {"HTTP/1.1\r\n\r\nbody", "http response missing status"},
      {"HTTP/1.1 OK\r\n\r\nbody", "http response missing status"},
      {"HTTP/1.1 2OO OK\r\n\r\nbody", "http response missing status"},
      {"\r\n\r\nbody", "http response missing status"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nbody", "http response missing header separator"},
  };
  for (const auto& [reply, error] : cases) {
    ScriptedServer server = serving(reply);
    EXPECT_EQ(http_get(server.url("/m.json")).error(), error) << reply;
  }
}

// The header name matches case-insensitively ("TRANSFER-ENCODING: Chunked"), but spacing must be
// exact. A missing space, an extra coding or a trailing blank leaves the body undecoded and
// returned raw.
TEST(UpdateHttp, OnlyTheExactTransferEncodingLineSelectsChunking) {
  const std::string body = "5\r\nhello\r\n0\r\n\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"Transfer-Encoding: chunked\r\n", "hello"},
      {"TRANSFER-ENCODING: Chunked\r\n", "hello"},
      {"Transfer-Encoding:chunked\r\n", body},
      {"Transfer-Encoding: gzip, chunked\r\n", body},
      {"Transfer-Encoding: chunked \r\n", body},
  };
  for (const auto& [header, expected] : cases) {
    ScriptedServer server = serving(raw_reply(header, body));
    EXPECT_EQ(http_get(server.url("/")).value(), expected) << header;
  }
}

TEST(UpdateHttp, TruncatedAndStalledReplies) {
  // The chunk announces 8 bytes, only 4 arrive, and then the connection closes.
  ScriptedServer truncated = serving(raw_reply(kChunked, "8\r\nhalf"));
  EXPECT_EQ(http_get(truncated.url("/")).error(), "chunked body truncated");

  // A complete reply on a connection that stays open: only the end of the
  // stream ends the reading, so the read time-out fires.
  ScriptedServer stalled({{read_request(), send(http_reply("200 OK", "complete")), hold()}});
  UpdateHttpSettings quick;
  // Short time-out so the test does not wait long. The failure is the read timing out (os error
  // 11), not a reported stall.
  quick.read_timeout = 200ms;
  EXPECT_EQ(http_get(stalled.url("/"), quick).error(),
            "http read failed: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(testing::error_of(http_download(stalled.url("/a.zip"), sandbox().root() / "a.zip", quick)),
            "http read failed: Resource temporarily unavailable (os error 11)");
  // A download that fails before finishing leaves no target file behind.
  EXPECT_FALSE(std::filesystem::exists(sandbox().root() / "a.zip"));
}

TEST(UpdateHttp, RepliesReadIntoMemoryAreCapped) {
  // A body of exactly 16 MiB (16777216 bytes) is already refused. The cap is read into memory only
  // by http_get, not by downloads.
  const std::string body(16 * 1024 * 1024, 'm');
  ScriptedServer server = serving(http_reply("200 OK", body));
  EXPECT_EQ(http_get(server.url("/latest.json")).error(),
            "http read failed: reply is larger than 16777216 bytes");
}

TEST(UpdateHttp, FetchTextRequiresUtf8) {
  ScriptedServer invalid = serving(http_reply("200 OK", "\xFF\xFE"));
  // The error names how many bytes are invalid and the index where the bad sequence starts.
  EXPECT_EQ(fetch_text(invalid.url("/")).error(),
            "http response is not utf-8: invalid utf-8 sequence of 1 bytes from index 0");
  ScriptedServer incomplete = serving(http_reply("200 OK", "ok\xC3"));
  EXPECT_EQ(fetch_text(incomplete.url("/")).error(),
            "http response is not utf-8: incomplete utf-8 byte sequence from index 2");
  ScriptedServer bom = serving(http_reply("200 OK", "\xEF\xBB\xBF{}"));
  // The byte-order mark is kept in the text. The manifest reader refuses it afterwards.
  EXPECT_EQ(fetch_text(bom.url("/")).value(), "\xEF\xBB\xBF{}");
}

TEST(UpdateHttp, LargeChunkedArtifactStreamsToDisk) {
  // 64 MiB, well above the 16 MiB in-memory cap, so the download must be streamed to disk.
  std::string artifact(64 * 1024 * 1024, '\0');
  // A fixed seed makes the bytes, and so the expected digest, the same on every run.
  std::mt19937_64 random(42);
  for (size_t i = 0; i + 8 <= artifact.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(artifact.data() + i, &word, 8);
  }
  std::string body;
  // 64 MiB is 67108864 bytes, which makes 67 full chunks of 1000003 bytes and a last one of
  // 108663. Neither size lines up with power-of-two read buffers.
  constexpr size_t kChunk = 1000003;  // chunk edges fall anywhere in the reads
  for (size_t offset = 0; offset < artifact.size(); offset += kChunk) {
    const std::string_view piece = std::string_view(artifact).substr(offset, kChunk);
    char size[32];
    // Each chunk size line is written in hex as chunked encoding requires.
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    body += size;
    body += piece;
    body += "\r\n";
  }
  body += "0\r\n\r\n";
  const std::string expected_sha256 = sha256_hex(artifact);
  // Frees the buffers after the digest and the reply are made, so the test holds fewer full copies
  // at once.
  artifact.clear();
  ScriptedServer server = serving(raw_reply(kChunked, body));
  body.clear();

  // The folders under the sandbox are not made beforehand, so the download has to succeed without
  // them existing.
  const std::filesystem::path target = sandbox().root() / "downloads" / "proxy-core" / "big.zip";
  const Status downloaded = http_download(server.url("/big.zip"), target);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error();
  EXPECT_EQ(std::filesystem::file_size(target), 64u * 1024 * 1024);
  // Comparing digests checks every byte was written in order across all chunk edges.
  EXPECT_EQ(sha256_file_hex(target).value(), expected_sha256);
}

// A body sent in `pieces` pieces of `piece` bytes, `gap` apart.
testing::Script paced_body(std::string head, size_t pieces, size_t piece,
                           std::chrono::milliseconds gap) {
  // Sends the head first, then each piece followed by its pause.
  testing::Script script = {read_request(), send(std::move(head))};
  for (size_t i = 0; i < pieces; ++i) {
    script.push_back(send(std::string(piece, 'p')));
    script.push_back(testing::pause_for(gap));
  }
  return script;
}

TEST(UpdateHttp, DownloadsEndWhenTheirOutcomeIsKnownOrTheyTrickle) {
  UpdateHttpSettings settings;
  settings.read_timeout = 5s;
  // At 1000 bytes per second over a 400 ms window, fewer than 400 bytes in a window counts as a
  // trickle.
  settings.trickle = {.window = 400ms, .min_bytes_per_second = 1000};
  const std::filesystem::path target = sandbox().root() / "a.zip";

  // A refusal and a last chunk, each followed by silence: the outcome is
  // known, nothing more is read. Reading on would end in the read time-out
  // or the trickle rule, a failure.
  ScriptedServer refused({{read_request(), send("HTTP/1.1 404 Not Found\r\n\r\n"), hold()}});
  // The refusal arrives and the server then holds the connection. The error comes at once, not
  // after the 5 s read time-out.
  EXPECT_EQ(http_download(refused.url("/a.zip"), target, settings).error(), "http returned 404");
  ScriptedServer ended(
      {{read_request(), send(raw_reply(kChunked, "3\r\nabc\r\n0\r\n\r\n")), hold()}});
  const Status complete = http_download(ended.url("/a.zip"), target, settings);
  EXPECT_TRUE(complete.ok()) << complete.error();
  EXPECT_EQ(testing::read_file(target), "abc");

  // A 200 body that trickles, each byte well inside the read time-out.
  ScriptedServer trickling({paced_body(raw_reply("", ""), 100, 1, 50ms)});
  const Status trickled = http_download(trickling.url("/a.zip"), target, settings);
  EXPECT_EQ(trickled.error(),
            "http read failed: reply arrived slower than 1000 bytes per second over 400 ms");
  // A trickle is classed as a time-out.
  EXPECT_EQ(trickled.error_code(), ErrorCode::kTimeout);
  // The failed trickle left the file written by the previous download untouched.
  EXPECT_EQ(testing::read_file(target), "abc");

  // A slow but steady body, four times the minimum rate, runs to its end.
  // Its windows are longer, so a loaded machine that holds the peer back
  // for a moment does not make it a trickle.
  UpdateHttpSettings steady_settings = settings;
  // A longer window smooths out short stalls when judging the rate.
  steady_settings.trickle.window = 3s;
  // 200 bytes every 50 ms is about 4000 bytes per second, and 80 pieces give 16000 bytes over
  // about 4 s.
  ScriptedServer steady({paced_body(raw_reply("", ""), 80, 200, 50ms)});
  const Status slow = http_download(steady.url("/a.zip"), target, steady_settings);
  EXPECT_TRUE(slow.ok()) << slow.error();
  EXPECT_EQ(std::filesystem::file_size(target), 80u * 200);
}

TEST(UpdateHttp, FailedDownloadKeepsTheEarlierFile) {
  const std::filesystem::path target = sandbox().root() / "a.zip";
  testing::write_file(target, "earlier");
  // One failure in the status and one in a truncated chunked body. Neither may touch the existing
  // file.
  const std::pair<std::string, std::string> failures[] = {
      {http_reply("404 Not Found", "nope"), "http returned 404"},
      {raw_reply(kChunked, "5\r\nhel"), "chunked body truncated"},
  };
  for (const auto& [reply, error] : failures) {
    ScriptedServer server = serving(reply);
    EXPECT_EQ(testing::error_of(http_download(server.url("/a.zip"), target)), error);
    EXPECT_EQ(testing::read_file(target), "earlier");
  }
  ScriptedServer good = serving(http_reply("200 OK", "replaced"));
  // A successful download replaces the earlier content entirely.
  ASSERT_TRUE(http_download(good.url("/a.zip"), target).ok());
  EXPECT_EQ(testing::read_file(target), "replaced");
  // No temporary file is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(sandbox().root())) {
    // Any file name containing "tmp-" left in the sandbox would be a temporary file from the
    // downloads above.
    EXPECT_EQ(entry.path().filename().string().find("tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace tovimera
