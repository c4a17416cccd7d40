#include "common/http_url.h"

#include <algorithm>

#include "common/bracketed_host.h"
#include "common/http_head.h"
#include "common/text.h"

namespace tovimera {

HttpTarget split_http_target(std::string_view after_scheme) {
  const size_t slash = after_scheme.find('/');
  HttpTarget target;
  target.authority = std::string(after_scheme.substr(0, slash));
  // "a.com/x/y" gives the path "/x/y"; with no slash the path is "/".
  target.path =
      slash == std::string_view::npos ? "/" : "/" + std::string(after_scheme.substr(slash + 1));
  target.host = target.authority;
  // The last colon is used, so "[::1]:8080" gives host "[::1]" and port 8080. For "[::1]" the
  // suffix "1]" is not a port, so the whole authority is the host and the port stays 80.
  const size_t colon = target.authority.rfind(':');
  if (colon != std::string::npos) {
    if (const std::optional<uint16_t> port =
            parse_u16_decimal(std::string_view(target.authority).substr(colon + 1))) {
      target.host = target.authority.substr(0, colon);
      target.port = *port;
    }
  }
  return target;
}

bool fits_request_line(std::string_view url) {
  return std::ranges::none_of(url, is_ascii_blank_or_control);
}

Result<HttpTarget> parse_request_url(std::string_view url, const HttpUrlNames& names) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) {
    return Error{ErrorCode::kInvalidInput,
                 "only http:// " + std::string(names.url) + "s are supported in this build"};
  }
  HttpTarget target = split_http_target(url.substr(kScheme.size()));
  if (trim_white_space(target.host).empty()) {
    return Error{ErrorCode::kInvalidInput, std::string(names.host) + " is required"};
  }
  if (!fits_request_line(url)) {
    return Error{ErrorCode::kInvalidInput,
                 std::string(names.url) +
                     " must not contain blanks or control characters; rejected " +
                     escape_blanks_and_controls(url)};
  }
  // Only a host that holds a bracket is checked as IPv6; "a.com" skips this test.
  if (target.host.find_first_of("[]") != std::string::npos &&
      !bracketed_ipv6_address(target.host)) {
    return Error{ErrorCode::kInvalidInput,
                 std::string(names.url) +
                     " must write an IPv6 host as [address] or [address]:port; rejected " +
                     std::string(url)};
  }
  return target;
}

}  // namespace tovimera
