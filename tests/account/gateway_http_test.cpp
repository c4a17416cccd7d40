// The account service's HTTP client against a scripted loopback peer: the
// exact request it writes and how it reads every kind of reply.
#include "account/gateway_http.h"

#include <gtest/gtest.h>

#include "account/gateway_failover.h"
#include "support/loopback_dialer.h"
#include "support/request_line_breakers.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::http_reply;
using testing::read_request;
using testing::ScriptedServer;
using testing::send;

// For a peer that stalls, which is what these time-outs end: no answering
// peer is ever given them.
GatewayHttpSettings short_time_outs() {
  // 200ms for each read and each write, and 2s for the whole reply.
  GatewayHttpSettings settings;
  settings.read_timeout = 200ms;
  settings.write_timeout = 200ms;
  settings.reply_limits.deadline = 2s;
  return settings;
}

// Plays `reply` to one request and gives post_json's answer. The documented
// time-outs by default: a loaded machine may take longer than a short one to
// schedule the server's send.
Result<std::string> post_against(std::string reply,
                                 const GatewayHttpSettings& settings = GatewayHttpSettings{}) {
  // A server that plays one script: read the request, send `reply`. The post carries no token.
  ScriptedServer server({{read_request(), send(std::move(reply))}});
  return post_json(server.url("/api/tovimera/login"), "{}", std::nullopt, settings);
}

std::string text_of(const Result<std::string>& result) {
  return result.ok() ? "ok:" + *result : "error:" + result.error();
}

// All three cases post to one server, and its recorded requests are compared in order with the
// expected bytes.
TEST(PostJson, WritesTheRequestByteForByte) {
  ScriptedServer server({{read_request(), send(http_reply("200 OK", "{}"))}});
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    std::string body;
    std::optional<std::string_view> token;
    std::string expected;
  };
  // Header order is fixed: Host, then Authorization only when the trimmed token is non-blank,
  // Content-Type, Accept, Content-Length in bytes, and Connection: close. {"name":"中文"} is 11
  // ASCII bytes plus two 3-byte UTF-8 characters, giving Content-Length 17. A URL with no path
  // posts to "/". Query and fragment pass into the request line unchanged.
  const Case cases[] = {
      {"http://" + authority + "/api/tovimera/status", "{}", "  tok-1 \t",
       "POST /api/tovimera/status HTTP/1.1\r\nHost: " + authority +
           "\r\nAuthorization: Bearer tok-1\r\nContent-Type: application/json\r\n"
           "Accept: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}"},
      {"http://" + authority, "{\"name\":\"中文\"}", "   ",
       "POST / HTTP/1.1\r\nHost: " + authority +
           "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"
           "Content-Length: 17\r\nConnection: close\r\n\r\n{\"name\":\"中文\"}"},
      {"http://" + authority + "/a/b?x=1&y=/z#f", "", std::nullopt,
       "POST /a/b?x=1&y=/z#f HTTP/1.1\r\nHost: " + authority +
           "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"
           "Content-Length: 0\r\nConnection: close\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Result<std::string> result = post_json(c.url, c.body, c.token);
    EXPECT_EQ(text_of(result), "ok:{}") << c.url;
  }
  const std::vector<std::string> requests = server.requests();
  // One recorded request per case means no call connected more than once.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], cases[i].expected);
}

TEST(PostJson, RefusesAddressesItCannotUse) {
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP://127.0.0.1:1/x", "only http:// account gateway URLs are supported in this build"},
      {"https://127.0.0.1/x", "only http:// account gateway URLs are supported in this build"},
      {"localhost:9999", "only http:// account gateway URLs are supported in this build"},
      {"http:/", "only http:// account gateway URLs are supported in this build"},
      {"http://", "gateway host is required"},
      {"http:///api", "gateway host is required"},
      {"http://:80/api", "gateway host is required"},
      {"http:// \u3000:80/api", "gateway host is required"},
      // A colon without a valid port leaves the whole authority as the host.
      {"http://host:/api",
       "gateway connect failed: test dialer refused host::80: tests reach only 127.0.0.1 and "
       "routed test servers"},
      {"http://host:65536/api",
       "gateway connect failed: test dialer refused host:65536:80: tests reach only 127.0.0.1 "
       "and routed test servers"},
      {"http://[::1:9999/api",
       "account gateway URL must write an IPv6 host as [address] or [address]:port; rejected "
       "http://[::1:9999/api"},
      {"http://[gateway]:9999/api",
       "account gateway URL must write an IPv6 host as [address] or [address]:port; rejected "
       "http://[gateway]:9999/api"},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(text_of(post_json(url, "{}", std::nullopt)), "error:" + expected) << url;
  }
  // A closed port gives the OS refusal text, with its error number, behind the connect-failure
  // prefix.
  const uint16_t closed = testing::closed_loopback_port();
  EXPECT_EQ(text_of(post_json("http://127.0.0.1:" + std::to_string(closed), "{}", std::nullopt)),
            "error:gateway connect failed: Connection refused (os error 111)");
}

// A gateway address may name an IPv6 host: the connection goes to the
// address, the Host header keeps the brackets and the port.
TEST(PostJson, ReachesABracketedIpv6HostAndNamesItInTheHostHeader) {
  ScriptedServer server({{read_request(), send(http_reply("200 OK", "{}"))}},
                        testing::LoopbackAddress::kIpv6);
  testing::route_to_ipv6_loopback("::1", server.port(), server.port());
  Result<std::string> result = post_json(server.url("/api/tovimera/status"), "{}", std::nullopt);
  EXPECT_EQ(text_of(result), "ok:{}");
  // The Host header keeps the brackets around ::1 and adds the server's port.
  EXPECT_EQ(server.requests(),
            std::vector<std::string>{
                "POST /api/tovimera/status HTTP/1.1\r\nHost: [::1]:" +
                std::to_string(server.port()) +
                "\r\nContent-Type: application/json\r\nAccept: application/json\r\n"
                "Content-Length: 2\r\nConnection: close\r\n\r\n{}"});
}

// A reply is read to the connection's close. Blanks before the status line are skipped.
TEST(PostJson, ReadsEveryKindOfReply) {
  // Chunking is used only when the Transfer-Encoding value, after ": ", is exactly "chunked", in
  // any case. "gzip, chunked" or a missing blank after the colon leave the raw bytes as the body.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hex, so "A" and "a" are 10, and a leading "+" is taken. Extensions after ";"
  // and trailers are skipped. An error status with a non-blank body gives "HTTP n: body" verbatim,
  // and a blank body gives "gateway returned HTTP n". A redirect is not followed.
  // "10000000000000000" is 17 hex digits, too large for 64 bits. "FFFFFFFFFFFFFFFF" parses but
  // overflows the total size.
  const std::pair<std::string, std::string> cases[] = {
      {http_reply("200 OK", "{\"a\":1}"), "ok:{\"a\":1}"},
      {"HTTP/1.1 204 No Content\r\n\r\n", "ok:"},
      {"  HTTP/1.1 201 Created\r\n\r\nmade", "ok:made"},
      // The reply's own Content-Length is not consulted: the body runs to the close.
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}extra", "ok:{}extra"},
      {chunked + "4\r\nabcd\r\n0\r\n\r\n", "ok:abcd"},
      {chunked + "4;name=value\r\nabcd\r\n2 ; x\r\nef\r\n0\r\nTrailer: t\r\n\r\n", "ok:abcdef"},
      {chunked + "A\r\n0123456789\r\na\r\n0123456789\r\n0\r\n\r\n", "ok:01234567890123456789"},
      {chunked + "+3\r\n中\r\n0\r\n", "ok:中"},  // the closing empty line may be missing
      {"HTTP/1.1 200 OK\r\ntransfer-encoding: CHUNKED\r\n\r\n1\r\nx\r\n0\r\n\r\n", "ok:x"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
       "ok:1\r\nx\r\n0\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding:chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
       "ok:1\r\nx\r\n0\r\n\r\n"},
      {http_reply("500 Internal Server Error", "{}"), "error:HTTP 500: {}"},
      {http_reply("500 Internal Server Error", "  {\"e\":1}\n"), "error:HTTP 500:   {\"e\":1}\n"},
      {http_reply("500 Internal Server Error", ""), "error:gateway returned HTTP 500"},
      {http_reply("503 Busy", " \n\r\n\t"), "error:gateway returned HTTP 503"},
      {http_reply("301 Moved", "", "Location: http://127.0.0.1:1/\r\n"),
       "error:gateway returned HTTP 301"},
      {"HTTP/1.1 502 Bad Gateway\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbusy\r\n0\r\n\r\n",
       "error:HTTP 502: busy"},
      {"HTTP/1.1 502 Bad Gateway\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbu",
       "error:chunked gateway response ended early"},
      {"HTTP/1.1 OK\r\n\r\n{}", "error:gateway response missing status"},
      {"HTTP/1.1 99999 Odd\r\n\r\n{}", "error:gateway response missing status"},
      {"HTTP/1.1\r\n\r\n{}", "error:gateway response missing status"},
      {"\r\n\r\n{}", "error:gateway response missing status"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "error:gateway response missing header separator"},
      {"", "error:gateway response missing header separator"},
      {http_reply("200 OK", "caf\xc3"), "error:gateway read failed: stream did not contain valid UTF-8"},
      {chunked + "4\r\nabcd\r\n", "error:chunked gateway response missing chunk size"},
      {chunked + "4\r\nabcd\r\n0", "error:chunked gateway response missing chunk size"},
      {chunked + "4\r\nabcd\r\n0;", "error:chunked gateway response missing chunk size"},
      {chunked + "zz\r\nabcd\r\n0\r\n\r\n", "error:chunked size invalid: invalid digit found in string"},
      {chunked + "-4\r\nabcd\r\n0\r\n\r\n", "error:chunked size invalid: invalid digit found in string"},
      {chunked + "+\r\nabcd\r\n0\r\n\r\n", "error:chunked size invalid: invalid digit found in string"},
      {chunked + "\r\nabcd\r\n0\r\n\r\n",
       "error:chunked size invalid: cannot parse integer from empty string"},
      {chunked + ";ext\r\nabcd\r\n0\r\n\r\n",
       "error:chunked size invalid: cannot parse integer from empty string"},
      {chunked + "10000000000000000\r\nx\r\n0\r\n\r\n",
       "error:chunked size invalid: number too large to fit in target type"},
      {chunked + "FFFFFFFFFFFFFFFF\r\nabcd\r\n0\r\n\r\n", "error:chunked response size overflow"},
      {chunked + "5\r\nabcd\r\n", "error:chunked gateway response ended early"},
      {chunked + "4\r\nabcd", "error:chunked gateway response ended early"},
      {chunked + "4\r\nabcdXY0\r\n\r\n", "error:chunked gateway response missing chunk terminator"},
  };
  // PrintToString escapes control bytes, so a failing case names a readable reply.
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(text_of(post_against(reply)), expected) << ::testing::PrintToString(reply);
  }
}

// The failover rule branches on these kinds, never on the words.
TEST(PostJson, FailuresCarryTheirKind) {
  // An empty reply, a head without its separator and a body that is not valid UTF-8 are
  // kTransport. A status whose body quotes transport words stays kHttpStatus, and a status line
  // without a code is kOther.
  const std::pair<std::string, ErrorCode> replies[] = {
      {"", ErrorCode::kTransport},
      {"HTTP/1.1 200 OK\r\n", ErrorCode::kTransport},
      {http_reply("200 OK", "caf\xc3"), ErrorCode::kTransport},
      {http_reply("401 Unauthorized", "gateway read failed"), ErrorCode::kHttpStatus},
      {http_reply("500 Internal Server Error", ""), ErrorCode::kHttpStatus},
      {"HTTP/1.1 OK\r\n\r\n{}", ErrorCode::kOther},
  };
  for (const auto& [reply, code] : replies) {
    Result<std::string> result = post_against(reply);
    ASSERT_FALSE(result.ok()) << ::testing::PrintToString(reply);
    EXPECT_EQ(result.error_code(), code) << result.error();
  }
  const uint16_t closed = testing::closed_loopback_port();
  Result<std::string> refused = post_json("http://127.0.0.1:" + std::to_string(closed), "{}", std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_code(), ErrorCode::kTransport);

  // The status line arrives and the head never completes. The 200ms read time-out is reported as
  // kTransport.
  ScriptedServer stalled({{read_request(), send("HTTP/1.1 200 OK\r\n"), testing::hold()}});
  Result<std::string> timed_out = post_json(stalled.url("/x"), "{}", std::nullopt, short_time_outs());
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error_code(), ErrorCode::kTransport);
}

// The address goes into the request line as it is: a line break would add
// header lines of its choosing, a blank would split the line. Such an
// address is refused before any connection, and the refusal is no transport
// failure, so the failover base is not tried either.
TEST(PostJson, AnAddressWithABlankOrControlByteIsRefusedBeforeAnyConnection) {
  ScriptedServer primary({{read_request(), send(http_reply("200 OK", "{}"))}});
  ScriptedServer failover({{read_request(), send(http_reply("200 OK", "{}"))}});
  // Each breaker comes as raw bytes and as an escaped form, and the refusal quotes the escaped
  // form.
  for (const auto& [bytes, escaped] : testing::request_line_breakers()) {
    SCOPED_TRACE(escaped);
    const std::string refusal =
        "account gateway URL must not contain blanks or control characters; rejected " +
        primary.url("/api/a" + escaped + "b");
    Result<std::string> posted = post_json(primary.url("/api/a" + bytes + "b"), "{}", "token");
    EXPECT_EQ(text_of(posted), "error:" + refusal);
    EXPECT_EQ(posted.error_code(), ErrorCode::kInvalidInput);

    // The refusal text ends in "/login", so the path is joined onto the base before the check.
    // Because kInvalidInput is not a transport failure, the failover is never tried.
    const GatewayTransport transport{.base_url = primary.url("/api/a" + bytes + "b"),
                                     .failover_base_url = failover.url("/api"),
                                     .http = {}};
    EXPECT_EQ(text_of(post_with_failover(transport, "login", "{}")),
              "error:" + refusal + "/login");
  }
  // Neither server saw a connection in any iteration.
  EXPECT_EQ(primary.connection_count(), 0u);
  EXPECT_EQ(failover.connection_count(), 0u);
}

// Chunk data is checked as UTF-8 only after joining, so one character may span two chunks. A
// sequence left unfinished at the end fails, and so does an invalid byte. Each size line is
// checked too: index 1 is the byte after "1". Without a chunked head the body comes back raw.
TEST(DecodeHttpBody, ChunkedDataMustBeUtf8InEachSizeLineAndAsAWhole) {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked";
  EXPECT_EQ(text_of(decode_http_body(head, "1\r\n\xc3\r\n1\r\n\xa9\r\n0\r\n\r\n")), "ok:\xc3\xa9");
  EXPECT_EQ(text_of(decode_http_body(head, "1\r\n\xc3\r\n0\r\n\r\n")),
            "error:chunked body is not utf-8: incomplete utf-8 byte sequence from index 0");
  EXPECT_EQ(text_of(decode_http_body(head, "1\r\n\xff\r\n0\r\n\r\n")),
            "error:chunked body is not utf-8: invalid utf-8 sequence of 1 bytes from index 0");
  EXPECT_EQ(text_of(decode_http_body(head, "1\xff\r\nx\r\n0\r\n\r\n")),
            "error:chunked size is not utf-8: invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(text_of(decode_http_body("HTTP/1.1 200 OK", "1\r\nx\r\n")), "ok:1\r\nx\r\n");
}

TEST(PostJson, StalledPeersAndOversizedRepliesEndTheRequest) {
  {
    // The server sends only the status line, then holds. The 200ms read time-out surfaces as the
    // OS "temporarily unavailable" error.
    ScriptedServer server({{read_request(), send("HTTP/1.1 200 OK\r\n"), testing::hold()}});
    EXPECT_EQ(text_of(post_json(server.url("/x"), "{}", std::nullopt, short_time_outs())),
              "error:gateway read failed: Resource temporarily unavailable (os error 11)");
  }
  {
    // The peer never reads, so a large request cannot be written.
    ScriptedServer server({{testing::hold()}});
    // 16 MiB cannot fit in the socket buffers of a peer that never reads, so the write times out.
    EXPECT_EQ(text_of(post_json(server.url("/x"), std::string(16 << 20, ' '), std::nullopt,
                                short_time_outs())),
              "error:gateway write failed: Resource temporarily unavailable (os error 11)");
  }
  {
    GatewayHttpSettings settings;
    // A 5000-byte body alone passes the 4096-byte cap, so the read stops with the size error.
    settings.reply_limits.max_bytes = 4096;
    EXPECT_EQ(text_of(post_against(http_reply("200 OK", std::string(5000, 'x')), settings)),
              "error:gateway read failed: reply is larger than 4096 bytes");
  }
  {
    // The defaults are 8s for each time-out. A 16 MiB body plus its head exceeds the
    // 16,777,216-byte default cap.
    GatewayHttpSettings defaults;
    EXPECT_EQ(defaults.read_timeout, 8s);
    EXPECT_EQ(defaults.write_timeout, 8s);
    // The default cap counts the whole reply, head included.
    EXPECT_EQ(text_of(post_against(http_reply("200 OK", std::string(16 << 20, 'x')), defaults)),
              "error:gateway read failed: reply is larger than 16777216 bytes");
  }
}

}  // namespace
}  // namespace tovimera
