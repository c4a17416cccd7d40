// The dial function and the socket it gives, against real loopback peers.
#include "common/dial.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "build_settings.h"
#include "support/loopback_dialer.h"
#include "support/scripted_server.h"

namespace tovimera {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedServer;

TEST(TestDialer, RefusesEveryAddressButLoopbackTestServers) {
  // The rows below name outside addresses; they are dialled only once a
  // loopback probe shows the test dialer is in place, so even a missing hook
  // can never let this test reach them.
  ASSERT_EQ(dial("127.0.0.2", 80, 5s).error.text,
            "test dialer refused 127.0.0.2:80: tests reach only 127.0.0.1 and routed test servers");
  const std::pair<std::string, uint16_t> refused[] = {
      {"10.0.0.1", 80},
      {"192.168.1.20", 8000},
      {"8.8.8.8", 53},
      {"example.com", 80},
      {"localhost", 80},  // a name, even one for loopback, is never looked up
      {"::1", 80},
      {build_settings::kAccountHost, 9999},  // built-in endpoints only by route
      {build_settings::kAccountFailoverHost, 8000},
  };
  // The test dialer's own words show that no real attempt was made.
  for (const auto& [host, port] : refused) {
    DialOutcome outcome = dial(host, port, 5s);
    EXPECT_FALSE(outcome.ok()) << host;
    EXPECT_EQ(outcome.error.stage, DialStage::kConnect);
    EXPECT_EQ(outcome.error.text, "test dialer refused " + host + ":" + std::to_string(port) +
                                      ": tests reach only 127.0.0.1 and routed test servers");
  }
}

TEST(TestDialer, RoutesANamedEndpointToALoopbackServer) {
  ScriptedServer server({{testing::read_request(), testing::send("pong")}});
  testing::route_to_loopback("accounts.example.test", 9999, server.port());
  DialOutcome outcome = dial("accounts.example.test", 9999);
  ASSERT_TRUE(outcome.ok()) << outcome.error.text;
  ASSERT_TRUE(outcome.socket.write_all("GET / HTTP/1.1\r\n\r\n").ok());
  Result<std::string> reply = outcome.socket.read_to_end({});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "pong");
  EXPECT_EQ(server.requests(), std::vector<std::string>{"GET / HTTP/1.1\r\n\r\n"});

  testing::clear_loopback_routes();
  EXPECT_FALSE(dial("accounts.example.test", 9999).ok());
}

// A URL's IPv6 host comes with its brackets; the dialer, and so the
// resolver, gets the address alone.
TEST(Dial, ABracketedIpv6AddressReachesTheDialerWithoutItsBrackets) {
  ScriptedServer server({{testing::read_request(), testing::send("pong")}},
                        testing::LoopbackAddress::kIpv6);
  testing::route_to_ipv6_loopback("::1", server.port(), server.port());
  DialOutcome outcome = dial("[::1]", server.port());
  ASSERT_TRUE(outcome.ok()) << outcome.error.text;
  ASSERT_TRUE(outcome.socket.write_all("GET / HTTP/1.1\r\n\r\n").ok());
  Result<std::string> reply = outcome.socket.read_to_end({});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "pong");

  // Brackets around anything but an IPv6 address stay where they are.
  for (const std::string host : {"[127.0.0.1]", "[abc]", "[]", "[::1"}) {
    EXPECT_EQ(dial(host, 80, 5s).error.text,
              "test dialer refused " + host +
                  ":80: tests reach only 127.0.0.1 and routed test servers");
  }
}

TEST(SystemDial, ARefusedConnectionNamesTheAddressAndTheSystemError) {
  const uint16_t port = testing::closed_loopback_port();
  DialOutcome outcome = dial("127.0.0.1", port);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error.stage, DialStage::kConnect);
  EXPECT_EQ(outcome.error.text, "Connection refused (os error 111)");
  EXPECT_EQ(outcome.error.address, "127.0.0.1:" + std::to_string(port));
}

TEST(SystemDial, GivesUpAfterTheConnectTimeOut) {
  // A listener whose accept queue is full drops new handshakes, so a connect
  // to it waits until the time-out.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t port = ntohs(address.sin_port);
  std::vector<DialOutcome> queued;
  DialOutcome outcome;
  for (int i = 0; i < 8; ++i) {
    outcome = system_dial("127.0.0.1", port, 300ms);
    if (!outcome.ok()) break;
    queued.push_back(std::move(outcome));
  }
  ::close(listener);
  ASSERT_FALSE(outcome.ok()) << "the accept queue never filled";
  EXPECT_EQ(outcome.error.text, "Connection timed out (os error 110)");
}

TEST(Socket, ReadAndWriteTimeOutsGiveTheSystemText) {
  ScriptedServer server({{testing::hold()}});
  DialOutcome outcome = dial("127.0.0.1", server.port());
  ASSERT_TRUE(outcome.ok()) << outcome.error.text;
  ASSERT_TRUE(outcome.socket.set_read_timeout(100ms).ok());
  ASSERT_TRUE(outcome.socket.set_write_timeout(100ms).ok());

  char buffer[16];
  Result<size_t> read = outcome.socket.read_some(buffer, sizeof buffer);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Resource temporarily unavailable (os error 11)");

  // The peer reads nothing, so the socket buffers fill and the write stalls.
  Status written = outcome.socket.write_all(std::string(16 * 1024 * 1024, 'x'));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Resource temporarily unavailable (os error 11)");
}

TEST(Socket, WritingToAPeerThatClosedFailsWithoutASignal) {
  ScriptedServer server({testing::Script{}});  // accepts and closes at once
  DialOutcome outcome = dial("127.0.0.1", server.port());
  ASSERT_TRUE(outcome.ok()) << outcome.error.text;
  Status written;
  for (int i = 0; i < 100 && written.ok(); ++i) {
    written = outcome.socket.write_all(std::string(1024 * 1024, 'x'));
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error() == "Broken pipe (os error 32)" ||
              written.error() == "Connection reset by peer (os error 104)")
      << written.error();
}

TEST(Socket, ReadToEndStopsAtTheSizeCapAndTheDeadline) {
  {
    ScriptedServer server({{testing::send(std::string(3000, 'a'))}});
    DialOutcome outcome = dial("127.0.0.1", server.port());
    ASSERT_TRUE(outcome.ok());
    Result<std::string> reply = outcome.socket.read_to_end({.max_bytes = 3000});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->size(), 3000u);
  }
  {
    ScriptedServer server({{testing::send(std::string(3001, 'a'))}});
    DialOutcome outcome = dial("127.0.0.1", server.port());
    ASSERT_TRUE(outcome.ok());
    Result<std::string> reply = outcome.socket.read_to_end({.max_bytes = 3000});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "reply is larger than 3000 bytes");
  }
  {
    // Each byte arrives well inside any read time-out, but the whole reply
    // takes longer than the deadline.
    testing::Script trickle;
    for (int i = 0; i < 20; ++i) {
      trickle.push_back(testing::send("a"));
      trickle.push_back(testing::pause_for(30ms));
    }
    ScriptedServer server({trickle});
    DialOutcome outcome = dial("127.0.0.1", server.port());
    ASSERT_TRUE(outcome.ok());
    Result<std::string> reply = outcome.socket.read_to_end({.deadline = 200ms});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "reply not complete within 200 ms");
  }
}

}  // namespace
}  // namespace tovimera
