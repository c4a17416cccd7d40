#include "common/bracketed_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace tovimera {

std::optional<std::string_view> bracketed_ipv6_address(std::string_view host) {
  if (host.size() < 2 || !host.starts_with('[') || !host.ends_with(']')) return std::nullopt;
  const std::string_view inside = host.substr(1, host.size() - 2);
  // inet_pton stops at a NUL, which would let "[::1<NUL>x]" pass as "::1".
  if (inside.find('\0') != std::string_view::npos) return std::nullopt;
  in6_addr parsed{};
  if (::inet_pton(AF_INET6, std::string(inside).c_str(), &parsed) != 1) return std::nullopt;
  return inside;
}

}  // namespace tovimera
