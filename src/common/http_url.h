// Taking apart a plain "http://" URL the way every HTTP client of the system
// does; each client words its own errors and chooses its Host header.
#ifndef TOVIMERA_COMMON_HTTP_URL_H_
#define TOVIMERA_COMMON_HTTP_URL_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tovimera {

struct HttpTarget {
  std::string authority;  // everything before the first "/"
  std::string host;       // the authority without a valid ":port"
  uint16_t port = 80;
  std::string path;       // "/" and everything after the first "/", unchanged
};

// `after_scheme` is the URL without its "http://". The authority is split at
// its last ":" only when what follows is a valid port (parse_u16_decimal);
// otherwise the whole authority is the host and the port is 80.
HttpTarget split_http_target(std::string_view after_scheme);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_HTTP_URL_H_
