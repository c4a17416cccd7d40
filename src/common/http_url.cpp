#include "common/http_url.h"

#include "common/http_head.h"

namespace tovimera {

HttpTarget split_http_target(std::string_view after_scheme) {
  const size_t slash = after_scheme.find('/');
  HttpTarget target;
  target.authority = std::string(after_scheme.substr(0, slash));
  target.path =
      slash == std::string_view::npos ? "/" : "/" + std::string(after_scheme.substr(slash + 1));
  target.host = target.authority;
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

}  // namespace tovimera
