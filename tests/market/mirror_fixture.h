// A controlled mirror for tests: a scripted loopback server that the test
// dialer puts in place of the maker's download host on the mirror port.
#ifndef TOVIMERA_TESTS_MARKET_MIRROR_FIXTURE_H_
#define TOVIMERA_TESTS_MARKET_MIRROR_FIXTURE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "market/controlled_mirror.h"
#include "support/loopback_dialer.h"
#include "support/scripted_server.h"

namespace tovimera::testing {

inline constexpr uint16_t kMirrorPort = 9999;

// The base, "/" and `rest`.
inline std::string bundle_url(std::string_view rest) {
  return controlled_mirror_base_url() + "/" + std::string(rest);
}

struct Mirror {
  explicit Mirror(std::vector<Script> scripts) : server(std::move(scripts)) {
    route_to_loopback(build_settings::kDownloadHost, kMirrorPort, server.port());
  }
  ScriptedServer server;
};

// A mirror that sends `reply` on every connection once the request is read.
inline Mirror mirror_replying(std::string reply) {
  return Mirror({{read_request(), send(std::move(reply))}});
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_MIRROR_FIXTURE_H_
