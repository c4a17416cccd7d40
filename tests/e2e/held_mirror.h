// The controlled mirror of the end-to-end run: a loopback HTTP server that
// the loopback dialer puts in place of the maker's download host. It serves
// the bundle files it was given by their URL path and answers 404 to every
// other path (the update manifest included). One file can be held: its first
// half goes out at once and the rest only once the run releases it, so the
// app shows a download in progress for as long as the run needs.
#ifndef TOVIMERA_TESTS_E2E_HELD_MIRROR_H_
#define TOVIMERA_TESTS_E2E_HELD_MIRROR_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tovimera::testing {

class HeldMirror {
 public:
  // Listens on 127.0.0.1 with a port of its own. A held file that is never
  // released is cut off after `hold_limit`, so a broken run fails instead of
  // hanging.
  explicit HeldMirror(std::chrono::seconds hold_limit);
  ~HeldMirror();
  HeldMirror(const HeldMirror&) = delete;
  HeldMirror& operator=(const HeldMirror&) = delete;

  uint16_t port() const { return port_; }

  // Serves `bytes` at the path of `url` from now on.
  void offer(const std::string& url, std::string bytes);
  // Holds the second half of the file at the path of `url` until release().
  void hold(const std::string& url);
  void release();

  // Every request path in the order received, with its answer's status.
  struct Request {
    std::string path;
    int status;
  };
  std::vector<Request> requests() const;
  // How many requests asked for the path of `url`.
  size_t requests_for(const std::string& url) const;
  // Whether the first half of the held file has gone out.
  bool held_half_sent() const;

 private:
  // False when the hold ran out or the mirror is stopping.
  bool wait_for_release();

  std::unique_ptr<httplib::Server> server_;
  uint16_t port_ = 0;
  std::chrono::seconds hold_limit_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  std::map<std::string, std::string> files_;
  std::string held_path_;
  bool released_ = false;
  bool half_sent_ = false;
  bool stopping_ = false;
  std::vector<Request> requests_;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_HELD_MIRROR_H_
