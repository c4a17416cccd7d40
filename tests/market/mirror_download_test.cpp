/*
 * Checks mirror_download and its helpers against scripted loopback servers that answer for the
 * mirror host. parse_mirror_url admits only paths under the controlled base and refuses blanks and
 * control bytes before any connection. mirror_endpoints lists the public endpoint and, unless an
 * environment switch turns it off, a LAN fallback on port 80 that receives the same request. The
 * tests cover reply framing (length, chunked, read to close), status and head errors, progress
 * reports, head, body and trickle timeouts, and how failures from both endpoints are joined into
 * one text.
 */
#include "market/mirror_download.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "market/controlled_mirror.h"
#include "market/mirror_url.h"
#include "mirror_fixture.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::await_release;
using testing::bundle_url;
using testing::hold;
using testing::http_reply;
using testing::kMirrorPort;
using testing::Mirror;
using testing::mirror_replying;
using testing::pause_for;
using testing::read_file;
using testing::read_request;
using testing::route_to_loopback;
using testing::sandbox;
using testing::ScriptedServer;
using testing::send;

using Report = std::pair<uint64_t, std::optional<uint64_t>>;

// The text a socket read gives when its timeout runs out, seen as EAGAIN (os error 11).
constexpr const char* kReadTimedOut =
    "controlled mirror read failed: Resource temporarily unavailable (os error 11)";

// Adds no Content-Length, so each case sets the framing itself; every head line must end in CRLF,
// and the added CRLF ends the head.
std::string raw_reply(std::string_view head_lines, std::string_view body) {
  return "HTTP/1.1 200 OK\r\n" + std::string(head_lines) + "\r\n" + std::string(body);
}

// The final status and every progress report, in the order they came.
struct Download {
  Status status;
  std::vector<Report> reports;
};

// `after_report` runs after each report is kept, so a mirror can hold its
// reply until the download reported what it had.
Download download(const std::filesystem::path& target, const MirrorDownloadSettings& settings = {},
                  const std::function<void()>& after_report = {}) {
  // The callback keeps each report before calling after_report, so a mirror that waits for a
  // release sees the report first.
  Download result;
  result.status = mirror_download(
      bundle_url("dravik/Dravik-Setup.exe"), target,
      [&](uint64_t written, std::optional<uint64_t> total) {
        result.reports.emplace_back(written, total);
        if (after_report) after_report();
      },
      settings);
  return result;
}

// Its downloads directory does not exist until a download makes one, which is what the refusal
// tests check.
std::filesystem::path target_file() { return sandbox().root() / "downloads" / "Dravik-Setup.part"; }

// The path keeps its query and fragment, and the base alone parses to the base path without a
// slash.
TEST(MirrorUrl, ParsesOnlyWhatTheUrlRulePasses) {
  const std::string base = controlled_mirror_base_url();
  const MirrorUrl parsed = parse_mirror_url(base + "/dravik/Dravik-Setup.exe?v=1#top").value();
  EXPECT_EQ(parsed.host, build_settings::kDownloadHost);
  EXPECT_EQ(parsed.port, kMirrorPort);
  EXPECT_EQ(parsed.path, "/downloads/tovimera-bundles/dravik/Dravik-Setup.exe?v=1#top");
  EXPECT_EQ(parse_mirror_url(base).value().path, "/downloads/tovimera-bundles");

  // The refusal quotes a blank as %20, like every byte that could forge a line.
  const std::pair<std::string, std::string> refusals[] = {
      {base + "2/x", base + "2/x"},
      {"https" + base.substr(4) + "/x", "https" + base.substr(4) + "/x"},
      {" " + base, "%20" + base},
  };
  for (const auto& [refused, shown] : refusals) {
    Result<MirrorUrl> result = parse_mirror_url(refused);
    ASSERT_FALSE(result.ok()) << refused;
    EXPECT_EQ(result.error(), "TOVIMERA only downloads bundles from " + base + "/; rejected " + shown);
  }
}

// The table records which values switch the fallback off: " 1 ", "yes" and "TRUE" do, while unset,
// "0", "Yes" and "on" keep both endpoints. The public endpoint always comes first and keeps the
// URL's host and port.
TEST(MirrorUrl, TheLanFallbackFollowsThePublicEndpointUnlessSwitchedOff) {
  const MirrorUrl url = parse_mirror_url(bundle_url("a.zip")).value();
  // The sandbox switches the fallback off.
  ASSERT_EQ(mirror_endpoints(url).size(), 1u);

  const std::pair<std::optional<std::string>, size_t> switches[] = {
      {std::nullopt, 2}, {"0", 2}, {"Yes", 2}, {"on", 2}, {" 1 ", 1}, {"yes", 1}, {"TRUE", 1},
  };
  for (const auto& [value, count] : switches) {
    if (value) {
      testing::set_env("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK", *value);
    } else {
      testing::unset_env("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK");
    }
    const std::vector<MirrorEndpoint> endpoints = mirror_endpoints(url);
    ASSERT_EQ(endpoints.size(), count) << value.value_or("(unset)");
    EXPECT_EQ(std::string(endpoints[0].label), "public");
    EXPECT_EQ(endpoints[0].host, url.host);
    EXPECT_EQ(endpoints[0].port, kMirrorPort);
    if (count == 2) {
      EXPECT_EQ(std::string(endpoints[1].label), "lan fallback");
      EXPECT_EQ(endpoints[1].host, build_settings::kMirrorLanFallback);
      EXPECT_EQ(endpoints[1].port, 80);
    }
  }
  // Only the maker's host on the mirror port has a LAN copy.
  MirrorUrl other_port = url;
  other_port.port = 9998;
  EXPECT_EQ(mirror_endpoints(other_port).size(), 1u);
  MirrorUrl other_host = url;
  other_host.host = " " + url.host;
  EXPECT_EQ(mirror_endpoints(other_host).size(), 1u);
}

// The request carries exactly these four lines, with Host naming the download host, and
// Connection: close.
TEST(MirrorDownload, SendsTheExactRequestAndWritesTheBody) {
  Mirror mirror = mirror_replying(http_reply("200 OK", "setup bytes"));
  const Download result = download(target_file());
  ASSERT_TRUE(result.status.ok()) << result.status.error();
  EXPECT_EQ(read_file(target_file()), "setup bytes");
  EXPECT_EQ(mirror.server.requests().at(0),
            "GET /downloads/tovimera-bundles/dravik/Dravik-Setup.exe HTTP/1.1\r\nHost: " +
                std::string(build_settings::kDownloadHost) +
                "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

// No connection is made and no directory is created, and each CR and LF in the refusal is
// percent-quoted.
TEST(MirrorDownload, AUrlOutsideTheBaseIsRefusedBeforeAnyConnection) {
  Mirror mirror = mirror_replying(http_reply("200 OK", "x"));
  const std::string outside = controlled_mirror_base_url() + "-other/x.exe";
  Status status = mirror_download(outside, target_file());
  EXPECT_EQ(status.error(), "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() +
                                "/; rejected " + outside);
  // The refusal quotes a line break as %XX, never as the break itself.
  EXPECT_EQ(mirror_download(outside + "\r\nX-Injected: 1", target_file()).error(),
            "TOVIMERA only downloads bundles from " + controlled_mirror_base_url() + "/; rejected " +
                outside + "%0D%0AX-Injected:%201");
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(target_file().parent_path()));
}

// The path goes into the request line as it is, so a line break would add
// header lines of the URL's choosing and a blank would split the line.
TEST(MirrorDownload, AUrlWithBlanksOrControlCharactersIsRefusedBeforeAnyConnection) {
  // These refusals have their own text and kInvalidInput, and mirror_download returns the parse
  // error unchanged.
  Mirror mirror = mirror_replying(http_reply("200 OK", "x"));
  const struct {
    std::string url;
    std::string shown;
  } cases[] = {
      {bundle_url("x.exe\r\nX-Injected: yes"), bundle_url("x.exe%0D%0AX-Injected:%20yes")},
      {bundle_url("x.exe\n"), bundle_url("x.exe%0A")},
      {bundle_url("a b.exe"), bundle_url("a%20b.exe")},
      {bundle_url(std::string("\t\0\x1f\x7f", 4)), bundle_url("%09%00%1F%7F")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Result<MirrorUrl> parsed = parse_mirror_url(c.url);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error(),
              "controlled mirror URL must not contain blanks or control characters; rejected " +
                  c.shown);
    EXPECT_EQ(parsed.error_code(), ErrorCode::kInvalidInput);
    EXPECT_EQ(mirror_download(c.url, target_file()).error(), parsed.error());
  }
  EXPECT_EQ(mirror.server.connection_count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(target_file().parent_path()));
  // Bytes above ASCII are no request separators; they are sent as they are.
  EXPECT_TRUE(parse_mirror_url(bundle_url("版本/x.exe")).ok());
}

// reports lists every (written, total) pair the download sent.
struct ReplyCase {
  std::string name;
  std::string reply;
  std::optional<std::string> error;  // absent: success
  std::optional<std::string> file;   // the target afterwards; absent: none
  std::vector<Report> reports;
};

// Chunked framing is used only when the header value is "chunked" in any case; "gzip, chunked" is
// read to the close as raw bytes. Without a length the body runs to the close with an unknown
// total. The first Content-Length that parses wins, blanks and a plus sign allowed. A 204 leaves
// an empty file, while any error status leaves no file and no report. A status above 65535 counts
// as missing. A body shorter or longer than declared keeps its file and is reported as it came.
TEST(MirrorDownload, ReplyTable) {
  const std::string failed = "controlled mirror download failed: public=";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const ReplyCase cases[] = {
      {"length", http_reply("200 OK", "hello"), std::nullopt, "hello", {{5, 5}}},
      {"chunked", raw_reply(chunked, "5\r\nhello\r\n0\r\n\r\n"), std::nullopt, "hello", {{5, 5}}},
      {"chunked in any case", raw_reply("TRANSFER-ENCODING: Chunked\r\n", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"),
       std::nullopt, "abcde", {{5, 5}}},
      {"chunked, but another line", raw_reply("Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"),
       std::nullopt, "0\r\n\r\n", {{5, std::nullopt}}},
      {"no length", raw_reply("", "any amount"), std::nullopt, "any amount", {{10, std::nullopt}}},
      {"first readable length", raw_reply("Content-Length: abc\r\ncontent-length:  +10 \r\n", "0123456789"),
       std::nullopt, "0123456789", {{10, 10}}},
      {"204 without body", "HTTP/1.1 204 No Content\r\n\r\n", std::nullopt, "", {{0, std::nullopt}}},
      {"not found", http_reply("404 Not Found", "missing"), failed + "controlled mirror returned 404",
       std::nullopt, {}},
      {"redirect", http_reply("301 Moved", "", "Location: http://elsewhere/\r\n"),
       failed + "controlled mirror returned 301", std::nullopt, {}},
      {"status word", http_reply("OK", "x"), failed + "controlled mirror response missing status",
       std::nullopt, {}},
      {"single word", "HTTP/1.1\r\n\r\nx", failed + "controlled mirror response missing status",
       std::nullopt, {}},
      {"status too large", "HTTP/1.1 65536 Big\r\n\r\nx",
       failed + "controlled mirror response missing status", std::nullopt, {}},
      {"no separator", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n",
       failed + "controlled mirror response missing header separator", std::nullopt, {}},
      {"short", raw_reply("Content-Length: 10\r\n", "1234567"),
       failed + "controlled mirror response truncated: downloaded 7 of 10 bytes", "1234567", {{7, 10}}},
      {"long", raw_reply("Content-Length: 10\r\n", "123456789012"),
       failed + "controlled mirror response truncated: downloaded 12 of 10 bytes", "123456789012",
       {{12, 10}}},
      {"chunk extension", raw_reply(chunked, "5;ext=1\r\nhello\r\n0\r\n\r\n"),
       failed + "invalid chunk size: invalid digit found in string", std::nullopt, {}},
      {"empty size line", raw_reply(chunked, "\r\nhello\r\n0\r\n\r\n"),
       failed + "invalid chunk size: cannot parse integer from empty string", std::nullopt, {}},
      {"ends inside data", raw_reply(chunked, "5\r\nhel"), failed + "chunked body truncated",
       std::nullopt, {}},
      {"ends before the line end", raw_reply(chunked, "5\r\nhello"), failed + "chunked body truncated",
       std::nullopt, {}},
      {"ends inside a size line", raw_reply(chunked, "5\r\nhello\r\n0"),
       failed + "chunked body missing size line", std::nullopt, {}},
  };
  // Each case gets a new mirror, and the absent-file check relies on an attempt that fails before
  // the body leaving no target.
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Mirror mirror = mirror_replying(c.reply);
    const Download result = download(target_file());
    if (c.error) {
      ASSERT_FALSE(result.status.ok());
      EXPECT_EQ(result.status.error(), *c.error);
    } else {
      EXPECT_TRUE(result.status.ok()) << result.status.error();
    }
    if (c.file) {
      EXPECT_EQ(read_file(target_file()), *c.file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(target_file()));
    }
    EXPECT_EQ(result.reports, c.reports);
  }
}

// Callers branch on the code: a 404 is kHttpStatus, and a refused connection to the routed closed
// port is kTransport.
TEST(MirrorDownload, ErrorKindsLetCallersBranch) {
  Mirror not_found = mirror_replying(http_reply("404 Not Found", ""));
  EXPECT_EQ(download(target_file()).status.error_code(), ErrorCode::kHttpStatus);
  route_to_loopback(build_settings::kDownloadHost, kMirrorPort, testing::closed_loopback_port());
  EXPECT_EQ(download(target_file()).status.error_code(), ErrorCode::kTransport);
}

// The first report, (0, total), comes when the head arrived alone. Its after_report releases the
// body, so later reports must rise strictly, by at most 64 KiB each, keep the declared total and
// end at the full 300 KiB. When head and body come together, the first report already counts the 3
// bytes.
TEST(MirrorDownload, ProgressRisesToTheTotalAndStartsWithWhatCameWithTheHead) {
  std::string body(300 * 1024, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  // The body is held until the download reported the head, which came alone.
  Mirror mirror({{read_request(), send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n"),
                  await_release(), send(body)}});
  const Download result = download(target_file(), {}, [&] { mirror.server.release(); });
  ASSERT_TRUE(result.status.ok()) << result.status.error();
  EXPECT_EQ(read_file(target_file()), body);
  ASSERT_GE(result.reports.size(), 2u);
  EXPECT_EQ(result.reports.front(), Report(0, body.size()));
  for (size_t i = 1; i < result.reports.size(); ++i) {
    EXPECT_GT(result.reports[i].first, result.reports[i - 1].first);
    EXPECT_LE(result.reports[i].first - result.reports[i - 1].first, 64u * 1024);
    EXPECT_EQ(result.reports[i].second, body.size());
  }
  EXPECT_EQ(result.reports.back().first, body.size());

  Mirror together = mirror_replying(http_reply("200 OK", "abc"));
  EXPECT_EQ(download(target_file()).reports.front(), Report(3, 3));
}

// All 8 declared bytes arrive and the server holds the connection open; the download still fails
// with the body read timeout.
TEST(MirrorDownload, AHeldConnectionAfterTheDeclaredLengthFailsAfterTheBodyTimeout) {
  Mirror mirror({{read_request(), send(http_reply("200 OK", "complete")), hold()}});
  MirrorDownloadSettings quick;
  quick.body_read_timeout = 300ms;
  const Download result = download(target_file(), quick);
  EXPECT_EQ(result.status.error(), std::string("controlled mirror download failed: public=") + kReadTimedOut);
  // The partial file of the last attempt stays.
  EXPECT_EQ(read_file(target_file()), "complete");
}

// Only the status line arrives before the hold, so the 200 ms head timeout ends the attempt.
TEST(MirrorDownload, AStalledHeadFailsAfterTheHeadTimeout) {
  Mirror mirror({{read_request(), send("HTTP/1.1 200 OK\r\n"), hold()}});
  MirrorDownloadSettings quick;
  quick.head_read_timeout = 200ms;
  EXPECT_EQ(download(target_file(), quick).status.error(),
            std::string("controlled mirror download failed: public=") + kReadTimedOut);
}

// After the zero-size chunk the body is complete, so the held connection never reaches the 5 s
// timeout.
TEST(MirrorDownload, AChunkedBodyEndsAtItsLastChunkWithoutWaitingForTheClose) {
  Mirror mirror({{read_request(), send(raw_reply("Transfer-Encoding: chunked\r\n", "2\r\nok\r\n0\r\n\r\n")),
                  hold()}});
  MirrorDownloadSettings quick;
  quick.body_read_timeout = 5s;
  // Waiting for the close would end in the body time-out, a failure.
  ASSERT_TRUE(download(target_file(), quick).status.ok());
  EXPECT_EQ(read_file(target_file()), "ok");
}

// The head is capped at 65,536 bytes; a 70 KiB header line goes over it.
TEST(MirrorDownload, AHugeHeadIsRefused) {
  const std::string header = "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n";
  Mirror mirror = mirror_replying(raw_reply(header, "x"));
  EXPECT_EQ(download(target_file()).status.error(),
            "controlled mirror download failed: public=controlled mirror response head is larger "
            "than 65536 bytes");

  // Just under the cap is an ordinary head.
  const std::string fits = "X-Padding: " + std::string(60 * 1024, 'p') + "\r\n";
  Mirror fitting = mirror_replying(raw_reply(fits + "Content-Length: 1\r\n", "x"));
  EXPECT_TRUE(download(target_file()).status.ok());
}

// One byte every 50 ms is about 20 bytes per second, far below the 3000 needed in each 300 ms
// window. The cut is kTimeout and comes before 30 bytes were reported.
TEST(MirrorDownload, ATrickleIsCutWhileASlowSteadyBodyCompletes) {
  MirrorDownloadSettings paced;
  paced.trickle = {.window = 300ms, .min_bytes_per_second = 3000};

  testing::Script trickle = {read_request(), send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")};
  for (int i = 0; i < 40; ++i) {
    trickle.push_back(pause_for(50ms));
    trickle.push_back(send("x"));
  }
  Mirror trickling({trickle});
  const Download cut = download(target_file(), paced);
  ASSERT_FALSE(cut.status.ok());
  EXPECT_TRUE(cut.status.error().starts_with(
      "controlled mirror download failed: public=controlled mirror read failed: reply arrived "
      "slower than 3000 bytes per second over 300 ms"))
      << cut.status.error();
  EXPECT_EQ(cut.status.error_code(), ErrorCode::kTimeout);
  EXPECT_LT(cut.reports.back().first, 30u);

  // Longer than several windows, each bringing well over the minimum.
  testing::Script steady = {read_request(), send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")};
  for (int i = 0; i < 10; ++i) {
    steady.push_back(pause_for(100ms));
    steady.push_back(send(std::string(10000, 's')));
  }
  Mirror steady_mirror({steady});
  const Download completed = download(target_file(), paced);
  EXPECT_TRUE(completed.status.ok()) << completed.status.error();
  EXPECT_EQ(read_file(target_file()).size(), 100000u);
}

// The LAN copy receives the same bytes as the public one, Host included, so it is asked for the
// download host and not its own address.
TEST(MirrorDownload, TheLanFallbackGetsTheSameRequestAfterAPublicFailure) {
  testing::unset_env("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK");
  Mirror public_mirror = mirror_replying(http_reply("503 Busy", ""));
  ScriptedServer lan({{read_request(), send(http_reply("200 OK", "from the lan"))}});
  route_to_loopback(build_settings::kMirrorLanFallback, 80, lan.port());

  const Download result = download(target_file());
  ASSERT_TRUE(result.status.ok()) << result.status.error();
  EXPECT_EQ(read_file(target_file()), "from the lan");
  ASSERT_EQ(lan.requests().size(), 1u);
  EXPECT_EQ(lan.requests().at(0), public_mirror.server.requests().at(0));
  EXPECT_NE(lan.requests().at(0).find("\r\nHost: " + std::string(build_settings::kDownloadHost) + "\r\n"),
            std::string::npos);
}

// The joined text lists the public failure, then the LAN failure. Its code is the LAN's
// kHttpStatus, not the public kTransport, and no target is left.
TEST(MirrorDownload, BothEndpointsFailingGiveOneTextInEndpointOrder) {
  testing::unset_env("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK");
  const uint16_t public_port = testing::closed_loopback_port();
  route_to_loopback(build_settings::kDownloadHost, kMirrorPort, public_port);
  ScriptedServer lan({{read_request(), send(http_reply("404 Not Found", ""))}});
  route_to_loopback(build_settings::kMirrorLanFallback, 80, lan.port());

  const Download result = download(target_file());
  EXPECT_EQ(result.status.error(), "controlled mirror download failed: public=127.0.0.1:" +
                                       std::to_string(public_port) +
                                       ": Connection refused (os error 111); lan fallback="
                                       "controlled mirror returned 404");
  EXPECT_EQ(result.status.error_code(), ErrorCode::kHttpStatus);
  EXPECT_FALSE(std::filesystem::exists(target_file()));
}

// The stale file and the public attempt's 4 of 10 bytes are both gone; only the LAN body remains.
TEST(MirrorDownload, EachAttemptStartsFromNoTarget) {
  testing::unset_env("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK");
  testing::write_file(target_file(), "stale content from before");
  Mirror public_mirror = mirror_replying(raw_reply("Content-Length: 10\r\n", "part"));
  ScriptedServer lan({{read_request(), send(http_reply("200 OK", "whole"))}});
  route_to_loopback(build_settings::kMirrorLanFallback, 80, lan.port());
  ASSERT_TRUE(download(target_file()).status.ok());
  EXPECT_EQ(read_file(target_file()), "whole");
}

// A mirror host that is an IPv6 address in a URL's brackets is reached at
// that address.
TEST(MirrorDownload, ConnectsToABracketedIpv6Host) {
  // The server listens on the IPv6 loopback, and connect_mirror is given the host in brackets as a
  // URL carries it.
  ScriptedServer server({{read_request(), send("pong")}}, testing::LoopbackAddress::kIpv6);
  testing::route_to_ipv6_loopback("::1", server.port(), server.port());
  Result<Socket> socket = connect_mirror("[::1]", server.port(), 5s);
  ASSERT_TRUE(socket.ok()) << socket.error();
  ASSERT_TRUE(socket->write_all("GET / HTTP/1.1\r\n\r\n").ok());
  EXPECT_EQ(socket->read_to_end({}).value(), "pong");
}

// The error names the address and port tried and is kTransport.
TEST(MirrorDownload, ConnectFailuresNameTheEndpoint) {
  const uint16_t closed = testing::closed_loopback_port();
  Result<Socket> refused = connect_mirror("127.0.0.1", closed, 1s);
  EXPECT_EQ(refused.error(), "127.0.0.1:" + std::to_string(closed) + ": Connection refused (os error 111)");
  EXPECT_EQ(refused.error_code(), ErrorCode::kTransport);
}

}  // namespace
}  // namespace tovimera
