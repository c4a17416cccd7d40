#include "support/loopback_dialer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "build_settings.h"
#include "common/dial.h"

namespace tovimera::testing {
namespace {

using Endpoint = std::pair<std::string, uint16_t>;

std::mutex routes_mutex;
std::map<Endpoint, Endpoint> routes;  // to a loopback address and port

void add_route(const Endpoint& from, const Endpoint& to) {
  std::lock_guard lock(routes_mutex);
  // A second route for the same pair replaces the first.
  routes[from] = to;
}

// The maker's built-in endpoints: loopback in a default build, but something
// else on this machine may listen there, so tests reach them only by route.
bool is_built_in_endpoint(const Endpoint& endpoint) {
  const Endpoint built_in[] = {
      {build_settings::kAccountHost, 9999},
      {build_settings::kAccountFailoverHost, 8000},
      {build_settings::kDownloadHost, 9999},
      {build_settings::kMirrorLanFallback, 80},
  };
  for (const Endpoint& candidate : built_in) {
    if (candidate == endpoint) return true;
  }
  return false;
}

DialOutcome loopback_only_dial(const std::string& host, uint16_t port,
                               std::chrono::milliseconds connect_timeout) {
  const Endpoint endpoint{host, port};
  std::optional<Endpoint> routed;
  {
    std::lock_guard lock(routes_mutex);
    if (auto found = routes.find(endpoint); found != routes.end()) routed = found->second;
  }
  // A route wins over every other rule, including for a built-in endpoint or a host that is
  // already 127.0.0.1.
  if (routed) return system_dial(routed->first, routed->second, connect_timeout);
  if (host == "127.0.0.1" && !is_built_in_endpoint(endpoint)) {
    return system_dial(host, port, connect_timeout);
  }
  const std::string address = host + ":" + std::to_string(port);
  DialOutcome refused;
  refused.error = {DialStage::kConnect,
                   "test dialer refused " + address +
                       ": tests reach only 127.0.0.1 and routed test servers",
                   address};
  return refused;
}

}  // namespace

void install_loopback_only_dialer() { replace_dialer(loopback_only_dial); }

void route_to_loopback(const std::string& host, uint16_t port, uint16_t loopback_port) {
  add_route({host, port}, {"127.0.0.1", loopback_port});
}

void route_to_ipv6_loopback(const std::string& host, uint16_t port, uint16_t loopback_port) {
  add_route({host, port}, {"::1", loopback_port});
}

void clear_loopback_routes() {
  std::lock_guard lock(routes_mutex);
  routes.clear();
}

// Binding to port 0 lets the system pick a free loopback port, which getsockname reads back;
// closing the socket then leaves nothing listening there. Any failure aborts the process.
uint16_t closed_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("closed_loopback_port");
    std::abort();
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace tovimera::testing
