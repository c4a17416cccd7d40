// The one way the system opens an outgoing TCP connection. Every HTTP client
// dials through `dial`, so a process can replace the dialer as a whole: the
// test main installs one that reaches only loopback test servers.
#ifndef TOVIMERA_COMMON_DIAL_H_
#define TOVIMERA_COMMON_DIAL_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/socket.h"

namespace tovimera {

// Without an explicit bound Linux waits about two minutes for a peer that
// never answers.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout = std::chrono::seconds(10);

enum class DialStage {
  kResolve,    // the name lookup failed
  kNoAddress,  // the lookup gave no address
  kConnect,    // every address was tried and failed
};

// Why a dial failed. Each client words its own message from these parts.
struct DialError {
  DialStage stage = DialStage::kConnect;
  // The platform's text: the lookup error, "could not resolve to any
  // addresses", or the last attempt's error.
  std::string text;
  // The last address tried, written "1.2.3.4:80" or "[::1]:80"; empty unless
  // the stage is kConnect.
  std::string address;
};

// A connected socket, or the reason there is none.
struct DialOutcome {
  Socket socket;
  DialError error;
  bool ok() const { return socket.is_open(); }
};

using Dialer = std::function<DialOutcome(const std::string& host, uint16_t port,
                                         std::chrono::milliseconds connect_timeout)>;

// Connects to `host` (a name or an address literal) and `port` through the
// process-wide dialer. An IPv6 literal may come in a URL's brackets
// ("[::1]"); the dialer receives the address without them, since the
// resolver takes no brackets. Each resolved address is tried in turn, each
// for at most `connect_timeout`; the first that connects wins.
DialOutcome dial(const std::string& host, uint16_t port,
                 std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout);

// The real dialer: system name lookup and non-blocking connects.
DialOutcome system_dial(const std::string& host, uint16_t port,
                        std::chrono::milliseconds connect_timeout);

// Makes `dialer` the process-wide dialer and returns the one it replaces.
// Meant for start-up (the test main), before any connection is made.
Dialer replace_dialer(Dialer dialer);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_DIAL_H_
