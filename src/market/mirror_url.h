// Where a bundle is fetched from: a controlled-mirror URL taken apart, and
// the endpoints tried for it in turn (the URL's own host, then the built-in
// LAN fallback address on port 80 unless it is switched off).
#ifndef TOVIMERA_MARKET_MIRROR_URL_H_
#define TOVIMERA_MARKET_MIRROR_URL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tovimera {

struct MirrorUrl {
  std::string host;  // as written: not trimmed, not lower-cased
  uint16_t port = 80;
  std::string path;  // "/" and everything after the first "/", query included, unchanged
};

// The URL rule first (its refusal unchanged), then the checks every HTTP
// client makes (parse_request_url) in the mirror's words: "only http://
// controlled mirror URLs are supported in this build"; the authority split
// at its last ":" only when a valid port follows (else port 80); "controlled
// mirror host is required" for a blank host; "controlled mirror URL must not
// contain blanks or control characters; rejected <URL with each such byte
// written %XX>"; "controlled mirror URL must write an IPv6 host as [address]
// or [address]:port; rejected <URL>" (all kInvalidInput). An IPv6 host keeps
// its brackets, for the Host header; dial takes them off.
[[nodiscard]] Result<MirrorUrl> parse_mirror_url(std::string_view url);

struct MirrorEndpoint {
  const char* label;  // "public" or "lan fallback", for error texts only
  std::string host;
  uint16_t port = 80;
};

// "public" (the URL's host and port), then "lan fallback" (the built-in
// address, port 80) when TOVIMERA_DISABLE_LAN_MIRROR_FALLBACK is off (read on
// every call) and the URL names the maker's download host (ASCII case
// aside) on port 9999.
std::vector<MirrorEndpoint> mirror_endpoints(const MirrorUrl& url);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MIRROR_URL_H_
