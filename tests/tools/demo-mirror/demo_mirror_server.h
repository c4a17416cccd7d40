// The demo mirror's HTTP side: the demo bundles, held in memory, served at
// their paths under the controlled mirror's path, on exactly one address.
// Every other path answers 404, the update manifests under the same base
// among them, so the app's update check finds nothing to install.
#ifndef TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_MIRROR_SERVER_H_
#define TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_MIRROR_SERVER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/result.h"
#include "demo-mirror/demo_bundles.h"

namespace httplib {
class Server;
}

namespace tovimera {

// The path every bundle URL of the controlled mirror starts with.
inline constexpr std::string_view kDemoMirrorPath = "/downloads/tovimera-bundles/";

// Whether the demo may serve on `host`: an IPv4 literal in 127.0.0.0/8. A
// name ("localhost") does not count: what it resolves to is not ours to know.
bool is_loopback_host(std::string_view host);

class DemoMirrorServer {
 public:
  explicit DemoMirrorServer(const std::vector<DemoBundle>& bundles);
  ~DemoMirrorServer();
  DemoMirrorServer(const DemoMirrorServer&) = delete;
  DemoMirrorServer& operator=(const DemoMirrorServer&) = delete;

  // Binds `host`:`port` only (0 picks a free port) and answers the port. A
  // port that another socket holds is never shared. Error: "port <port> on
  // <host> is taken or cannot be bound: <system words>".
  [[nodiscard]] Result<uint16_t> bind(const std::string& host, uint16_t port);
  // Answers requests on this thread until stop().
  void serve();
  // Answers requests on a thread of its own until stop() or destruction;
  // after a successful bind().
  void serve_in_background();
  void stop();

 private:
  std::map<std::string, std::string, std::less<>> files_;
  std::unique_ptr<httplib::Server> server_;
  std::thread background_;
  std::atomic<bool> served_ = false;
};

}  // namespace tovimera

#endif  // TOVIMERA_TOOLS_DEMO_MIRROR_DEMO_MIRROR_SERVER_H_
