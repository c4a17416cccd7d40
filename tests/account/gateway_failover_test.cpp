// The failover rule and the gateway's address configuration, with real
// loopback peers for the primary and the failover base.
#include "account/gateway_failover.h"

#include <gtest/gtest.h>

#include <memory>

#include "account/gateway_config.h"
#include "build_settings.h"
#include "support/loopback_dialer.h"
#include "support/sandbox.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::http_reply;
using testing::read_request;
using testing::Script;
using testing::ScriptedServer;
using testing::send;
using testing::set_env;

// The user-facing texts that user_facing_gateway_error gives, as the mapping cases below pair
// them, for a transport failure while connecting, one while reading, and a reply with no header
// separator.
constexpr std::string_view kConnectFailed = "账号服务连接失败，请检查网络后重试";
constexpr std::string_view kReadFailed = "账号服务读取失败，请稍后重试";
constexpr std::string_view kEmptyReply = "账号服务返回空响应，请稍后重试";
// Joins the primary's failure text to the failover's when both fail, as in the expected text of
// the "both refuse" case.
constexpr std::string_view kAlsoDown = "；备用账号网关也不可用：";

// What a peer does: refuse the connection, or play a script.
struct Peer {
  // With no script, start() creates no ScriptedServer, and base_for points at a closed loopback
  // port, so the connection is refused.
  std::optional<Script> script;  // absent: nothing listens
  // Used only by start() to pick the short read time-out. The script itself is what holds the
  // connection open after reading.
  bool stalls = false;           // reads the request and never answers
};
// A default Peer has no script, so whatever base it gets refuses connections.
const Peer kRefuses{};
// Reads one request and sends the reply bytes exactly as given, so "" is an empty reply and a
// malformed head reaches the client unchanged.
Peer replies(std::string reply) { return Peer{Script{read_request(), send(std::move(reply))}}; }
Peer stalls() { return Peer{Script{read_request(), testing::hold()}, true}; }
// Closes each connection at once, reading nothing: a request still being
// written meets a reset.
Peer closes_unread() { return Peer{Script{}}; }

// Owns the servers for the whole exchange. A null pointer stands for a peer that refuses.
struct Peers {
  std::unique_ptr<ScriptedServer> primary, failover;
  GatewayTransport transport;
  // Counts connections the failover server accepted. A refusing or absent failover counts 0.
  size_t failover_requests() const { return failover ? failover->connection_count() : 0; }
};

// The trailing "/" after /api/tovimera makes each call join its path onto a base that ends in a
// slash.
std::string base_for(const std::unique_ptr<ScriptedServer>& server) {
  const uint16_t port = server ? server->port() : testing::closed_loopback_port();
  return "http://127.0.0.1:" + std::to_string(port) + "/api/tovimera/";
}

// failover_base_url is assigned only when a failover Peer is given. Without one, the transport
// keeps its default-constructed failover base.
Peers start(const Peer& primary, const std::optional<Peer>& failover) {
  Peers peers;
  if (primary.script) peers.primary = std::make_unique<ScriptedServer>(std::vector<Script>{*primary.script});
  peers.transport.base_url = base_for(peers.primary);
  if (failover) {
    if (failover->script) {
      peers.failover = std::make_unique<ScriptedServer>(std::vector<Script>{*failover->script});
    }
    peers.transport.failover_base_url = base_for(peers.failover);
  }
  // A stalled peer is what the read time-out is for, and no case has one
  // beside a peer that answers: with one, the exchange ends after a short
  // time-out. Every other exchange only needs its time-outs to end a hang,
  // with room for a loaded machine (or a sanitizer build) to schedule the
  // peer's reading and reply.
  const bool a_peer_stalls = primary.stalls || (failover && failover->stalls);
  peers.transport.http.read_timeout = a_peer_stalls ? 1s : 60s;
  peers.transport.http.write_timeout = 60s;
  return peers;
}

std::string text_of(const Result<std::string>& result) {
  return result.ok() ? "ok:" + *result : "error:" + result.error();
}

// Each case gives the primary and failover peers, which call is made, the expected text and how
// many connections the failover saw. Only a kTransport failure on the primary sends the request
// on. An HTTP status or a bad status line comes back from the primary while a listening failover
// stays untouched.
TEST(GatewayFailover, RetriesOnceOnTheFailoverBaseAfterATransportFailureOnly) {
  const std::string denied_quoting = http_reply("401 Unauthorized", "gateway read failed here");
  struct Case {
    const char* name;
    Peer primary;
    std::optional<Peer> failover;
    bool authorized;
    std::string expected;
    size_t failover_requests;
  };
  // Example: in "stall then refused" the primary reads and never answers, so the 1s read time-out
  // gives the read-failure text, then the joiner, then the failover's connect-failure text. The
  // failover count is 0 because the failover refuses.
  const Case cases[] = {
      {"refused, failover answers", kRefuses, replies(http_reply("200 OK", "from failover")),
       false, "ok:from failover", 1},
      {"empty reply, failover answers", replies(""), replies(http_reply("200 OK", "{}")), true,
       "ok:{}", 1},
      {"both refuse", kRefuses, kRefuses, false,
       "error:" + std::string(kConnectFailed) + std::string(kAlsoDown) + std::string(kConnectFailed), 0},
      {"stall then refused", stalls(), kRefuses, false,
       "error:" + std::string(kReadFailed) + std::string(kAlsoDown) + std::string(kConnectFailed), 0},
      {"empty reply then 401", replies(""), replies(http_reply("401 Unauthorized", "denied")), true,
       "error:" + std::string(kEmptyReply) + std::string(kAlsoDown) + "HTTP 401: denied", 1},
      {"500 is not retried", replies(http_reply("500 Oops", "boom")),
       replies(http_reply("200 OK", "never")), false, "error:HTTP 500: boom", 0},
      {"bad status is not retried", replies("HTTP/1.1 OK\r\n\r\n"),
       replies(http_reply("200 OK", "never")), false, "error:gateway response missing status", 0},
      {"refused without failover", kRefuses, std::nullopt, false, "error:" + std::string(kConnectFailed), 0},
      {"read time-out without failover", stalls(), std::nullopt, true,
       "error:" + std::string(kReadFailed), 0},
      {"401 kept by the authorized call", replies(denied_quoting), std::nullopt, true,
       "error:HTTP 401: gateway read failed here", 0},
      // A reply body is never a transport failure, whatever words it holds:
      // it is neither mapped nor sent on to the failover base.
      {"401 unmapped by the plain call", replies(denied_quoting), std::nullopt, false,
       "error:HTTP 401: gateway read failed here", 0},
      {"401 quoting a transport text is not retried", replies(denied_quoting),
       replies(http_reply("200 OK", "second")), true, "error:HTTP 401: gateway read failed here",
       0},
  };
  // Each case starts fresh peers, and they are destroyed at the end of the iteration, so no case
  // sees another's connections.
  for (const Case& c : cases) {
    Peers peers = start(c.primary, c.failover);
    // The authorized call's path starts with "/" and the plain one's does not. Both must land
    // under the base's /api/tovimera/ with a single slash.
    Result<std::string> result =
        c.authorized ? post_authorized_with_failover(peers.transport, "/status", "{}", "tok")
                     : post_with_failover(peers.transport, "sms/send", "{}");
    EXPECT_EQ(text_of(result), c.expected) << c.name;
    EXPECT_EQ(peers.failover_requests(), c.failover_requests) << c.name;
  }
}

// A request that could not be written never reached the service whole: the
// failover base gets it. The primary resets the connection while the
// request, larger than any socket buffer, is still being written.
TEST(GatewayFailover, AFailedWriteGoesOnToTheFailoverBase) {
  // The primary closes each connection without reading, and the failover answers 200.
  Peers peers = start(closes_unread(), replies(http_reply("200 OK", "second")));
  // 16 << 20 is 16,777,216 bytes, large enough that writing is still under way when the primary
  // closes, so the write fails.
  const std::string large_body(16 << 20, ' ');
  EXPECT_EQ(text_of(post_with_failover(peers.transport, "sms/send", large_body)), "ok:second");
  EXPECT_EQ(peers.failover_requests(), 1u);
}

TEST(GatewayFailover, SendsTheSameRequestWithTheTokenToBothBases) {
  // An empty reply is a transport failure, so the same request also goes to the failover, and both
  // servers record it.
  Peers peers = start(replies(""), replies(http_reply("200 OK", "{}")));
  // The token carries blanks on both sides. Both requests are checked below for "Bearer t0k" with
  // the blanks trimmed.
  ASSERT_TRUE(post_authorized_with_failover(peers.transport, "recharge/status", "{\"a\":1}", " t0k ").ok());
  const std::string first = peers.primary->requests().at(0);
  const std::string second = peers.failover->requests().at(0);
  // The base's trailing slash and the relative path join without a doubled slash.
  EXPECT_TRUE(first.starts_with("POST /api/tovimera/recharge/status HTTP/1.1\r\n")) << first;
  EXPECT_TRUE(second.starts_with("POST /api/tovimera/recharge/status HTTP/1.1\r\n")) << second;
  for (const std::string& request : {first, second}) {
    EXPECT_NE(request.find("\r\nAuthorization: Bearer t0k\r\n"), std::string::npos) << request;
    // The body follows the blank line directly, with nothing after it.
    EXPECT_TRUE(request.ends_with("\r\n\r\n{\"a\":1}")) << request;
  }
}

TEST(GatewayFailover, JoinsAndClassifiesLikeTheServiceExpects) {
  EXPECT_EQ(join_gateway_url("http://h/api//", "//sms/send"), "http://h/api/sms/send");
  EXPECT_EQ(join_gateway_url("http://h/api", "login"), "http://h/api/login");
  EXPECT_EQ(join_gateway_url("", "/login"), "/login");

  // Only kTransport counts as a transport failure; kTimeout does not. The client reports a read
  // time-out as kTransport, as gateway_http_test shows.
  EXPECT_TRUE(is_gateway_transport_failure(ErrorCode::kTransport));
  for (ErrorCode code : {ErrorCode::kOther, ErrorCode::kHttpStatus, ErrorCode::kIo,
                         ErrorCode::kTimeout}) {
    EXPECT_FALSE(is_gateway_transport_failure(code));
  }
  struct Case {
    ErrorCode code;
    std::string_view text;
    std::string_view user_text;
  };
  // Only kTransport texts are mapped, and only the connect, read and missing-separator ones. A
  // write failure keeps its own text. A kHttpStatus text that quotes the same words is left as it
  // is.
  const Case cases[] = {
      {ErrorCode::kTransport, "gateway connect failed: x", kConnectFailed},
      {ErrorCode::kTransport, "gateway read failed: x", kReadFailed},
      {ErrorCode::kTransport, "gateway response missing header separator", kEmptyReply},
      {ErrorCode::kTransport, "gateway write failed: x", "gateway write failed: x"},
      {ErrorCode::kHttpStatus, "HTTP 502: upstream said gateway connect failed",
       "HTTP 502: upstream said gateway connect failed"},
      {ErrorCode::kOther, "gateway response missing status", "gateway response missing status"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(user_facing_gateway_error(c.code, c.text), c.user_text) << c.text;
  }
}

// Blanks are trimmed first, U+3000 included, then trailing slashes. So " / // " becomes "/ //" and
// then "/ ". A value that is empty after cleaning, or that is not valid UTF-8, gives nullopt.
TEST(GatewayConfig, CleansAddressVariables) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {" \thttp://h:1/api///\u3000", "http://h:1/api"},
      {"/", std::nullopt},
      {" / // ", "/ "},  // only trailing "/" go
      {"   ", std::nullopt},
      {"bad\xff", std::nullopt},
      {"local", "local"},
  };
  for (const auto& [value, expected] : cases) {
    set_env("TOVIMERA_ACCOUNT_GATEWAY_URL", value);
    EXPECT_EQ(address_from_env("TOVIMERA_ACCOUNT_GATEWAY_URL"), expected) << value;
  }
  // An unset variable gives nullopt, the same as a blank one.
  testing::unset_env("TOVIMERA_ACCOUNT_GATEWAY_URL");
  EXPECT_EQ(address_from_env("TOVIMERA_ACCOUNT_GATEWAY_URL"), std::nullopt);

  // The match ignores case but not extra text: "local " with a trailing blank and "localhost" both
  // fail.
  EXPECT_TRUE(names_local_backend("LOCAL"));
  EXPECT_TRUE(names_local_backend("LoCaL"));
  EXPECT_FALSE(names_local_backend("localhost"));
  EXPECT_FALSE(names_local_backend("local "));
  // The built-in primary uses port 9999 and the failover uses port 8000. Both end in /api/tovimera
  // with no trailing slash.
  EXPECT_EQ(built_in_account_base(),
            "http://" + std::string(build_settings::kAccountHost) + ":9999/api/tovimera");
  EXPECT_EQ(built_in_account_failover_base(),
            "http://" + std::string(build_settings::kAccountFailoverHost) + ":8000/api/tovimera");
}

// A non-blank variable wins. OFF, None or disabled turn failover off, whatever their case, blanks
// or trailing slash. Any other value is cleaned and used even if it is no URL. With the variable
// unset or blank, the built-in failover is used only when the base equals the built-in base apart
// from trailing slashes.
TEST(GatewayConfig, FailoverFollowsTheVariableThenTheBuiltInBase) {
  const std::string built_in = built_in_account_base();
  // Changing only the first character's case makes the base compare unequal, so that case expects
  // no failover: the comparison is case-sensitive.
  std::string upper = built_in;
  upper[0] = 'H';
  struct Case {
    std::string base;
    const char* failover_env;  // nullptr: unset
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {built_in, nullptr, built_in_account_failover_base()},
      {built_in + "//", nullptr, built_in_account_failover_base()},
      {upper, nullptr, std::nullopt},
      {"http://127.0.0.1:1/api", nullptr, std::nullopt},
      {built_in, "OFF", std::nullopt},
      {built_in, " None ", std::nullopt},
      {built_in, "disabled/", std::nullopt},
      {built_in, "   ", built_in_account_failover_base()},
      {built_in, " http://127.0.0.1:2/x/ ", "http://127.0.0.1:2/x"},
      {"http://127.0.0.1:1/api", "not even a url", "not even a url"},
      {"http://127.0.0.1:1/api", "offline", "offline"},
  };
  // Every case sets or unsets the variable itself, so no case inherits an earlier case's value.
  for (const Case& c : cases) {
    if (c.failover_env) {
      set_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL", c.failover_env);
    } else {
      testing::unset_env("TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_URL");
    }
    EXPECT_EQ(failover_base_for(c.base), c.expected)
        << c.base << " / " << (c.failover_env ? c.failover_env : "(unset)");
  }
}

}  // namespace
}  // namespace tovimera
