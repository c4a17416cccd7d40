/*
 * Runs a loopback TCP server in which one thread accepts connections and starts a thread per
 * connection that plays that connection's script step by step, then closes the socket. All threads
 * share one mutex that guards the stop and release flags and the per-connection request log; each
 * connection appends what it reads to its own slot. A condition variable wakes waiting steps when
 * the server stops, on release() and on each new accept. The destructor sets the stop flag, wakes
 * the accept thread through a pipe, and joins the accept thread before the connection threads.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "support/eventually.h"

namespace tovimera::testing {
namespace {

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// Scans the head line by line and matches the header name in any case; for example
// "content-LENGTH: 12" gives 12. A head without the header, or with a value that is not a number,
// gives 0.
size_t content_length_of(std::string_view head) {
  size_t position = 0;
  while (position < head.size()) {
    size_t end = head.find("\r\n", position);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(position, end - position);
    position = end + 2;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "content-length") {
      return std::strtoull(std::string(line.substr(colon + 1)).c_str(), nullptr, 10);
    }
  }
  return 0;
}

// Reads one request head and its Content-Length body; stops early when the
// client closes or the server stops.
std::string read_one_request(int fd, const std::function<bool()>& stopping) {
  std::string request;
  char buffer[8192];
  // npos until the head's end is found; after that it is the total size the request must reach.
  size_t wanted = std::string::npos;
  while (wanted == std::string::npos || request.size() < wanted) {
    pollfd waiting{fd, POLLIN, 0};
    // The 50 ms poll timeout lets the loop check stopping() regularly instead of blocking in recv.
    const int ready = ::poll(&waiting, 1, 50);
    if ((ready == 0 && !stopping()) || (ready < 0 && errno == EINTR)) continue;
    if (ready <= 0) break;
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    // A return of 0 means the client closed its side; the bytes read so far are still returned.
    if (received <= 0) break;
    // The head's end is looked for in the new bytes only (and the three
    // before them): a large body read in small pieces stays a linear read.
    const size_t searched_from = request.size() < 3 ? 0 : request.size() - 3;
    request.append(buffer, static_cast<size_t>(received));
    if (wanted != std::string::npos) continue;
    const size_t head_end = request.find("\r\n\r\n", searched_from);
    if (head_end != std::string::npos) {
      // For example, a head ending at offset 40 with Content-Length 5 gives 40 + 4 + 5 = 49 bytes
      // wanted.
      wanted = head_end + 4 + content_length_of(std::string_view(request).substr(0, head_end));
    }
  }
  return request;
}

// Binds `fd` to the loopback address with a port of the system's choice and
// returns that port.
uint16_t bind_loopback(int fd, LoopbackAddress loopback) {
  // The zeroed storage leaves the port at 0, so bind lets the system choose one, and getsockname
  // reads the chosen port back into the same storage.
  sockaddr_storage address{};
  socklen_t length = 0;
  if (loopback == LoopbackAddress::kIpv6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_loopback;
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *v4;
  }
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (::bind(fd, generic, length) != 0 || ::getsockname(fd, generic, &length) != 0) {
    die("scripted server: bind");
  }
  return ntohs(loopback == LoopbackAddress::kIpv6
                   ? reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port
                   : reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer produce an error return instead of SIGPIPE; a partial send
    // loops on the rest.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;  // the client went away; the script ends quietly
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
}

}  // namespace

ScriptStep read_request() { return {ScriptStep::Kind::kReadRequest, "", {}}; }
ScriptStep send(std::string bytes) { return {ScriptStep::Kind::kSend, std::move(bytes), {}}; }
ScriptStep pause_for(std::chrono::milliseconds pause) {
  return {ScriptStep::Kind::kPause, "", pause};
}
ScriptStep hold() { return {ScriptStep::Kind::kHold, "", {}}; }
ScriptStep await_release() { return {ScriptStep::Kind::kAwaitRelease, "", {}}; }
ScriptStep await_connections(size_t count) {
  return {ScriptStep::Kind::kAwaitConnections, "", {}, count};
}

// extra_headers goes in verbatim, so each header in it must end with "\r\n"; http_reply("200 OK",
// "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi".
std::string http_reply(std::string_view status, std::string_view body,
                       std::string_view extra_headers) {
  std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += extra_headers;
  reply += "\r\n";
  reply += body;
  return reply;
}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, LoopbackAddress address)
    : scripts_(std::move(scripts)), address_(address) {
  // One empty script makes every connection close at once, and keeps scripts_.size() - 1 in play()
  // from wrapping.
  if (scripts_.empty()) scripts_.push_back({});
  listen_fd_ = ::socket(address_ == LoopbackAddress::kIpv6 ? AF_INET6 : AF_INET,
                        SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) die("scripted server: socket");
  // A small fixed receive buffer (inherited by accepted connections) lets a
  // peer that never reads stall a client's write after a few hundred KiB.
  const int receive_buffer = 128 * 1024;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  port_ = bind_loopback(listen_fd_, address_);
  if (::listen(listen_fd_, 16) != 0) die("scripted server: listen");
  // Writing to this pipe is how the destructor ends the accept thread's unbounded poll.
  if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) die("scripted server: pipe");
  // Started last, once the socket and pipe are ready, because the thread reads both.
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_cv_.notify_all();
  const char wake = 1;
  (void)!::write(wake_pipe_[1], &wake, 1);
  // Joining the acceptor first guarantees no new thread is appended to connections_ while they are
  // joined.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

std::string ScriptedServer::url(std::string_view path) const {
  const char* host = address_ == LoopbackAddress::kIpv6 ? "[::1]" : "127.0.0.1";
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t ScriptedServer::connection_count() const {
  std::lock_guard lock(mutex_);
  // One entry is added per accepted connection before it reads anything, so this is the count of
  // accepted connections.
  return requests_.size();
}

void ScriptedServer::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag stays set, so an await_release step reached later passes at once.
    released_ = true;
  }
  changed_cv_.notify_all();
}

void ScriptedServer::accept_loop() {
  pollfd waiting[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      die("scripted server: poll");
    }
    // Any event on the pipe means the server is stopping; pending connections are not accepted.
    if (waiting[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      // The request slot and thread are made under the lock, so the slot exists before play()
      // indexes it and requests_ never changes while another thread holds it.
      std::lock_guard lock(mutex_);
      const size_t index = requests_.size();
      requests_.emplace_back();
      connections_.emplace_back([this, fd, index] { play(fd, index); });
    }
    changed_cv_.notify_all();
  }
}

bool ScriptedServer::wait_or_stop(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // wait_for with a predicate returns true when stopping_ became true, so this gives false on stop
  // and true once the pause has passed.
  return !changed_cv_.wait_for(lock, pause, [this] { return stopping_; });
}

// The limit only ends a hang: the event a test waits for comes in time on a
// loaded machine, and if it never comes the script goes on, so the test's
// own checks say what went wrong.
template <typename Condition>
bool ScriptedServer::wait_for_event(Condition happened) {
  std::unique_lock lock(mutex_);
  changed_cv_.wait_for(lock, kHangLimit, [&] { return happened() || stopping_; });
  // A timed-out wait still returns true, so the script carries on.
  return !stopping_;
}

void ScriptedServer::play(int fd, size_t index) {
  // With two scripts, connection index 2 and beyond play scripts[1].
  const Script& script = scripts_[std::min(index, scripts_.size() - 1)];
  for (const ScriptStep& step : script) {
    if (!play_step(fd, index, step)) break;
  }
  ::close(fd);
}

bool ScriptedServer::play_step(int fd, size_t index, const ScriptStep& step) {
  switch (step.kind) {
    case ScriptStep::Kind::kReadRequest: {
      const std::string received = read_one_request(fd, [this] {
        std::lock_guard lock(mutex_);
        return stopping_;
      });
      std::lock_guard lock(mutex_);
      // Appends, so several read steps on one connection log their requests end to end in one
      // string.
      requests_[index] += received;
      return true;
    }
    case ScriptStep::Kind::kSend:
      send_all(fd, step.bytes);
      return true;
    case ScriptStep::Kind::kPause:
      return wait_or_stop(step.pause);
    case ScriptStep::Kind::kHold:
      wait_or_stop(std::chrono::hours(24));
      // Always false, so a held connection closes as soon as the server stops.
      return false;
    case ScriptStep::Kind::kAwaitRelease:
      return wait_for_event([this] { return released_; });
    case ScriptStep::Kind::kAwaitConnections:
      // Counts accepted connections, including this one.
      return wait_for_event([this, &step] { return requests_.size() >= step.connections; });
  }
  // Only reached for a kind value outside the enum.
  return false;
}

}  // namespace tovimera::testing
