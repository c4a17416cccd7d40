// The account service's own HTTP/1.1 client: one JSON POST per fresh
// connection, the whole reply read, a chunked body decoded, the body of a 2xx
// reply returned. Its texts are the ones the failover rules and the page
// recognise, so they stay exactly as written here.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_
#define TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/dial.h"
#include "common/result.h"
#include "common/socket.h"

namespace tovimera {

// Time-outs and bounds of one request. Tests shorten them; the defaults are
// the client's own.
struct GatewayHttpSettings {
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds read_timeout = std::chrono::seconds(8);   // each single read
  std::chrono::milliseconds write_timeout = std::chrono::seconds(8);  // each single write
  ReadLimits reply_limits;  // 16 MiB and a total deadline for the whole reply
};

// POSTs `body` as JSON to the plain "http://" address `url`, with a bearer
// token when `token` is given and not blank. Gives the decoded body of a 2xx
// reply, or one error text.
[[nodiscard]] Result<std::string> post_json(std::string_view url, std::string_view body,
                                            std::optional<std::string_view> token,
                                            const GatewayHttpSettings& settings = {});

// The reply body after the transfer coding named in `head`: unchanged, or
// the joined data of a chunked body (chunk extensions ignored, each chunk's
// CR LF terminator checked, the result required to be UTF-8).
[[nodiscard]] Result<std::string> decode_http_body(std::string_view head, std::string_view body);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_
