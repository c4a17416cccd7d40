// A raw loopback TCP server that plays a script on each connection, for
// replies an ordinary HTTP server will not produce: exact bytes, broken
// chunking, a reply cut short, a peer that stalls or closes early. It listens
// on 127.0.0.1 (or ::1) with a port of its own and records every request it
// reads.
//
//   ScriptedServer server({{read_request(), send("HTTP/1.1 200 OK\r\n\r\nhi")}});
//   post(server.url("/api/login"), ...);
//   EXPECT_EQ(server.requests().at(0), "POST /api/login HTTP/1.1\r\n...");
#ifndef TOVIMERA_TESTS_SUPPORT_SCRIPTED_SERVER_H_
#define TOVIMERA_TESTS_SUPPORT_SCRIPTED_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tovimera::testing {

struct ScriptStep {
  enum class Kind {
    kReadRequest,       // read a head and a Content-Length body; record them
    kSend,              // send `bytes`
    kPause,             // wait `pause`, then go on
    kHold,              // keep the connection open, reading nothing, until the server stops
    kAwaitRelease,      // wait until the test calls release(), then go on
    kAwaitConnections,  // wait until `connections` connections are accepted, then go on
  };
  Kind kind;
  std::string bytes;
  std::chrono::milliseconds pause{0};
  size_t connections = 0;
};

ScriptStep read_request();
ScriptStep send(std::string bytes);
ScriptStep pause_for(std::chrono::milliseconds pause);
ScriptStep hold();
ScriptStep await_release();
// Makes connections overlap for certain: each one waits here until `count`
// connections are in.
ScriptStep await_connections(size_t count);

// The whole reply "HTTP/1.1 <status line rest>\r\n<headers>\r\n\r\n<body>" with a
// Content-Length, as the usual script ends.
std::string http_reply(std::string_view status, std::string_view body,
                       std::string_view extra_headers = "");

using Script = std::vector<ScriptStep>;

enum class LoopbackAddress { kIpv4, kIpv6 };  // 127.0.0.1 or ::1

class ScriptedServer {
 public:
  // Connection i plays scripts[i], the last script for every later one. The
  // connection is closed when its script ends.
  explicit ScriptedServer(std::vector<Script> scripts,
                          LoopbackAddress address = LoopbackAddress::kIpv4);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by `path`.
  std::string url(std::string_view path = "") const;
  // What each connection sent, in the order connections were accepted.
  std::vector<std::string> requests() const;
  size_t connection_count() const;
  // Lets every connection waiting in an await_release() step go on.
  void release();

 private:
  void accept_loop();
  void play(int fd, size_t index);
  // False when the connection should close now.
  bool play_step(int fd, size_t index, const ScriptStep& step);
  bool wait_or_stop(std::chrono::milliseconds pause);
  // Waits until `happened` holds or the hang limit passes; false when the
  // server stops meanwhile.
  template <typename Condition>
  bool wait_for_event(Condition happened);

  std::vector<Script> scripts_;
  LoopbackAddress address_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  // Woken when the server stops, on release() and at each new connection.
  std::condition_variable changed_cv_;
  bool stopping_ = false;
  bool released_ = false;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_SCRIPTED_SERVER_H_
