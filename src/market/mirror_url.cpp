/*
 * Splits a controlled-mirror URL into host, port and path, and lists the endpoints a fetch tries
 * for it, the URL's own host first.
 */
#include "market/mirror_url.h"

#include "build_settings.h"
#include "common/env.h"
#include "common/http_url.h"
#include "common/ascii_case.h"
#include "market/controlled_mirror.h"

namespace tovimera {
namespace {

constexpr uint16_t kMirrorPort = 9999;
constexpr uint16_t kLanFallbackPort = 80;

}  // namespace

Result<MirrorUrl> parse_mirror_url(std::string_view url) {
  // The mirror rule runs before parsing, so its refusal is returned ahead of any parse error.
  if (Status allowed = require_controlled_mirror_url(url); !allowed) {
    return std::move(allowed).take_error();
  }
  Result<HttpTarget> target =
      parse_request_url(url, {.url = "controlled mirror URL", .host = "controlled mirror host"});
  if (!target) return std::move(target).take_error();
  return MirrorUrl{std::move(target->host), target->port, std::move(target->path)};
}

std::vector<MirrorEndpoint> mirror_endpoints(const MirrorUrl& url) {
  std::vector<MirrorEndpoint> endpoints{{"public", url.host, url.port}};
  // The variable is read on every call. The fallback is added only for the download host on
  // kMirrorPort, so the same host on port 443 gives a single endpoint.
  if (!env_flag_truthy("TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK") &&
      equals_ignoring_ascii_case(url.host, build_settings::kDownloadHost) &&
      url.port == kMirrorPort) {
    endpoints.push_back({"lan fallback", build_settings::kMirrorLanFallback, kLanFallbackPort});
  }
  return endpoints;
}

}  // namespace tovimera
