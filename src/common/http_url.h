// Taking apart a plain "http://" URL the way every HTTP client of the system
// does; each client words its own errors and chooses its Host header.
#ifndef TOVIMERA_COMMON_HTTP_URL_H_
#define TOVIMERA_COMMON_HTTP_URL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tovimera {

struct HttpTarget {
  std::string authority;  // everything before the first "/"
  // The authority without a valid ":port". An IPv6 host keeps its brackets,
  // as the Host header needs them; dial takes them off.
  std::string host;
  uint16_t port = 80;
  std::string path;       // "/" and everything after the first "/", unchanged
};

// `after_scheme` is the URL without its "http://". The authority is split at
// its last ":" only when what follows is a valid port (parse_u16_decimal);
// otherwise the whole authority is the host and the port is 80.
HttpTarget split_http_target(std::string_view after_scheme);

// Whether `url` may be put into a request line as it is: it holds no blank,
// control byte or NUL (is_ascii_blank_or_control). Such a byte would split
// the line, end it early, or add header lines of the URL's choosing.
bool fits_request_line(std::string_view url);

// How one client names its URLs and hosts in its refusals.
struct HttpUrlNames {
  std::string_view url;   // "update URL", "account gateway URL", ...
  std::string_view host;  // "update host", "gateway host", ...
};

// The one way a client takes its URL apart before it dials. In order, each
// refused with kInvalidInput:
//   "only http:// <url>s are supported in this build" unless it begins with
//   "http://" (lower case);
//   "<host> is required" for a host that is empty or Unicode white space;
//   "<url> must not contain blanks or control characters; rejected <the URL
//   with those bytes as %XX>" unless fits_request_line;
//   "<url> must write an IPv6 host as [address] or [address]:port; rejected
//   <the URL>" for a host with a "[" or "]" that is not a bracketed IPv6
//   address (bracketed_ipv6_address): "[::1" without its "]", "[]", "[abc]",
//   or anything but ":port" after the "]".
[[nodiscard]] Result<HttpTarget> parse_request_url(std::string_view url, const HttpUrlNames& names);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_HTTP_URL_H_
