/*
 * Opens outgoing TCP connections through one process-wide, replaceable dialer. dial copies the
 * current dialer under a mutex, strips URL brackets from an IPv6 literal, and calls it outside the
 * lock. replace_dialer swaps the dialer under the same lock. system_dial resolves with getaddrinfo
 * and tries each address in order through connect_one. connect_one connects non-blocking so poll
 * can bound the wait, then makes the socket blocking again. A failure comes back as a DialError
 * with a stage, a text and, for connect failures, the address tried last.
 */
#include "common/dial.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/bracketed_host.h"
#include "common/io_error.h"

namespace tovimera {
namespace {

std::mutex dialer_mutex;

Dialer& current_dialer() {
  // The function-local static holds system_dial from first use on, so no set-up call is needed; it
  // is read and replaced only under dialer_mutex.
  static Dialer dialer = system_dial;
  return dialer;
}

std::string address_text(const sockaddr* address) {
  char host[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
  ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
}

// Connects one address within the time-out; the socket is blocking again
// afterwards. Returns the errno of the failure, or 0.
int connect_one(const addrinfo& address, std::chrono::milliseconds timeout, Socket* out) {
  // SOCK_CLOEXEC keeps the socket out of child processes. SOCK_NONBLOCK makes connect return
  // EINPROGRESS rather than wait for the kernel's own, much longer limit.
  Socket socket(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                         address.ai_protocol));
  if (!socket.is_open()) return errno;
  if (::connect(socket.fd(), address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd waiting{socket.fd(), POLLOUT, 0};
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The time left is recomputed on each pass, so a poll cut short by a signal (EINTR) does not
      // restart the whole time-out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          give_up - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready > 0) break;
      if (ready == 0) return ETIMEDOUT;
      if (errno != EINTR) return errno;
    }
    // POLLOUT only says the attempt has finished; SO_ERROR says whether it failed, for example
    // with ECONNREFUSED.
    int failure = 0;
    socklen_t length = sizeof failure;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return errno;
    if (failure != 0) return failure;
  }
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  // Clears O_NONBLOCK so the caller gets a blocking socket.
  if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  *out = std::move(socket);
  return 0;
}

}  // namespace

DialOutcome system_dial(const std::string& host, uint16_t port,
                        std::chrono::milliseconds connect_timeout) {
  DialOutcome outcome;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is the port number, so no service-name lookup happens.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (lookup != 0) {
    outcome.error.stage = DialStage::kResolve;
    outcome.error.text =
        lookup == EAI_SYSTEM
            ? os_error_text(errno)
            : "failed to lookup address information: " + std::string(::gai_strerror(lookup));
    return outcome;
  }
  if (found == nullptr) {
    outcome.error = {DialStage::kNoAddress, "could not resolve to any addresses", ""};
    return outcome;
  }
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const int failure = connect_one(*address, connect_timeout, &outcome.socket);
    // outcome.socket is now open, so ok() reports success whatever an earlier address left in
    // outcome.error.
    if (failure == 0) break;
    // Overwritten on each failure, so only the last attempt's text and address remain.
    outcome.error = {DialStage::kConnect, os_error_text(failure), address_text(address->ai_addr)};
  }
  ::freeaddrinfo(found);
  return outcome;
}

DialOutcome dial(const std::string& host, uint16_t port,
                 std::chrono::milliseconds connect_timeout) {
  Dialer dialer;
  {
    std::lock_guard lock(dialer_mutex);
    // Copying lets the dialer run without the lock held, so a slow connect does not hold up
    // replace_dialer or other dials.
    dialer = current_dialer();
  }
  const std::optional<std::string_view> ipv6 = bracketed_ipv6_address(host);
  // "[::1]" becomes "::1". A bracketed host that is not a valid IPv6 address goes to the dialer as
  // it stands.
  return dialer(ipv6 ? std::string(*ipv6) : host, port, connect_timeout);
}

Dialer replace_dialer(Dialer dialer) {
  std::lock_guard lock(dialer_mutex);
  return std::exchange(current_dialer(), std::move(dialer));
}

}  // namespace tovimera
