// An IPv6 address as a URL writes it for a host: in brackets ("[::1]"), so
// that its colons are not read as the one before the port.
#ifndef TOVIMERA_COMMON_BRACKETED_HOST_H_
#define TOVIMERA_COMMON_BRACKETED_HOST_H_

#include <optional>
#include <string_view>

namespace tovimera {

// The address inside `host` when `host` is "[", an IPv6 address in text form
// (as inet_pton reads it: no zone, no port) and "]"; nothing otherwise.
std::optional<std::string_view> bracketed_ipv6_address(std::string_view host);

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_BRACKETED_HOST_H_
