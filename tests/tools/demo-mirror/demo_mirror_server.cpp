/*
 * Serves the demo bundles over HTTP with cpp-httplib from an in-memory map of mirror path to
 * bytes, and checks whether a host is an IPv4 loopback literal. The constructor fills the map and
 * registers one GET handler for every path. bind() must succeed before serve() or
 * serve_in_background(); stop(), which the destructor also calls, ends the loop and joins the
 * background thread.
 */
#include "demo-mirror/demo_mirror_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tovimera {
namespace {

// Lets a restart bind while the last run's connections linger, and nothing
// more: httplib's default SO_REUSEPORT would let two servers share the port.
void reuse_address_only(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  in_addr address{};
  return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1 &&
         (ntohl(address.s_addr) >> 24) == 127;
}

DemoMirrorServer::DemoMirrorServer(const std::vector<DemoBundle>& bundles)
    : server_(std::make_unique<httplib::Server>()) {
  // emplace keeps the first bundle when two share a mirror path.
  for (const DemoBundle& bundle : bundles) files_.emplace(bundle.mirror_path, bundle.bytes);
  server_->set_socket_options(reuse_address_only);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::string_view path = request.path;
    // The transparent comparator of files_ lets the string_view remainder be looked up without
    // building a string.
    const auto file = path.starts_with(kDemoMirrorPath)
                          ? files_.find(path.substr(kDemoMirrorPath.size()))
                          : files_.end();
    if (file == files_.end()) {
      response.status = 404;
      response.set_content("not on the demo mirror\n", "text/plain");
      return;
    }
    response.set_content(file->second, "application/octet-stream");
  });
}

DemoMirrorServer::~DemoMirrorServer() { stop(); }

Result<uint16_t> DemoMirrorServer::bind(const std::string& host, uint16_t port) {
  // Cleared so that a failure that sets no errno reports "unknown reason" instead of a stale
  // error.
  errno = 0;
  // bind_to_any_port answers the chosen port or a negative value; bind_to_port only answers
  // success, so the requested port stands in for it.
  const int bound = port == 0 ? server_->bind_to_any_port(host)
                              : (server_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    const int error = errno;
    return Error{ErrorCode::kRefused, "port " + std::to_string(port) + " on " + host +
                                          " is taken or cannot be bound: " +
                                          (error ? std::strerror(error) : "unknown reason")};
  }
  return static_cast<uint16_t>(bound);
}

void DemoMirrorServer::serve() { server_->listen_after_bind(); }

void DemoMirrorServer::serve_in_background() {
  background_ = std::thread([this] {
    serve();
    // Set when the loop returns, for example when listening fails at once, so the wait below ends
    // even if the server never ran.
    served_ = true;
  });
  // A stop() before the loop runs would be missed and leave it running.
  while (!server_->is_running() && !served_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void DemoMirrorServer::stop() {
  server_->stop();
  // The server is stopped before the join, because the background thread returns only once its
  // listen loop ends.
  if (background_.joinable()) background_.join();
}

}  // namespace tovimera
