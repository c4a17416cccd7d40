// The network guard of every test binary: the test main replaces the
// process-wide dialer with one that reaches only 127.0.0.1 (the literal) and
// the (host, port) pairs a test routes to a loopback test server. Every other
// address is refused, and so are the maker's built-in endpoints unless a test
// routes them, so no test can reach the outside even by mistake.
#ifndef TOVIMERA_TESTS_SUPPORT_LOOPBACK_DIALER_H_
#define TOVIMERA_TESTS_SUPPORT_LOOPBACK_DIALER_H_

#include <cstdint>
#include <string>

namespace tovimera::testing {

// Installs the guard; the test main calls it once before any test runs.
void install_loopback_only_dialer();

// Connections to (host, port) go to 127.0.0.1:`loopback_port` instead.
void route_to_loopback(const std::string& host, uint16_t port, uint16_t loopback_port);

// Connections to (host, port) go to [::1]:`loopback_port` instead, for a
// test server on the IPv6 loopback.
void route_to_ipv6_loopback(const std::string& host, uint16_t port, uint16_t loopback_port);

// Forgets every route; the test main calls it after each test.
void clear_loopback_routes();

// A loopback port that nothing listens on (bound, then released), so a
// connection to it is refused by the system.
uint16_t closed_loopback_port();

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_LOOPBACK_DIALER_H_
