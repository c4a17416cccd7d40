// The account service's own HTTP/1.1 client: one JSON POST per fresh
// connection, the whole reply read, a chunked body decoded, the body of a 2xx
// reply returned. Failures to reach the service carry ErrorCode::kTransport
// and a non-2xx reply ErrorCode::kHttpStatus, so the failover rule branches on
// the kind; the texts are the ones the page shows, exactly as written here.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_
#define TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/dial.h"
#include "common/result.h"
#include "common/socket.h"

namespace tovimera {

// The first words of each transport failure's text (kTransport), which the
// failover rule turns into the user's words.
inline constexpr std::string_view kGatewayConnectFailed = "gateway connect failed";
inline constexpr std::string_view kGatewayWriteFailed = "gateway write failed";
inline constexpr std::string_view kGatewayReadFailed = "gateway read failed";
// Nothing, or no complete head, came back.
inline constexpr std::string_view kGatewayEmptyReply = "gateway response missing header separator";

// Time-outs and bounds of one request. Tests shorten them; the defaults are
// the client's own.
struct GatewayHttpSettings {
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds read_timeout = std::chrono::seconds(8);   // each single read
  std::chrono::milliseconds write_timeout = std::chrono::seconds(8);  // each single write
  ReadLimits reply_limits;  // 16 MiB and a total deadline for the whole reply
};

// A complete reply: its status and its decoded body.
struct GatewayReply {
  uint16_t status = 0;
  std::string body;

  bool succeeded() const { return status >= 200 && status <= 299; }
  // Whether the body says anything (a character that is not white space).
  bool has_body_text() const;
};

// POSTs `body` as JSON to the plain "http://" address `url`, with a bearer
// token when `token` is given and not blank, and reads the whole reply,
// whatever its status. A URL with a blank or control byte is refused before
// any connection (kInvalidInput, so no failover): "account gateway URL must
// not contain blanks or control characters; rejected <URL with those bytes
// as %XX>"; so is a malformed bracketed IPv6 host: "account gateway URL must
// write an IPv6 host as [address] or [address]:port; rejected <URL>". The
// Host header is the authority as written ("Host: [::1]:9999").
[[nodiscard]] Result<GatewayReply> exchange_json(std::string_view url, std::string_view body,
                                                 std::optional<std::string_view> token,
                                                 const GatewayHttpSettings& settings = {});

// exchange_json, then the decoded body of a 2xx reply; any other status is
// the error of http_status_failure.
[[nodiscard]] Result<std::string> post_json(std::string_view url, std::string_view body,
                                            std::optional<std::string_view> token,
                                            const GatewayHttpSettings& settings = {});

// The error of a reply outside 2xx (kHttpStatus): "HTTP <code>: <body>", or
// "gateway returned HTTP <code>" when the body says nothing.
Error http_status_failure(const GatewayReply& reply);

// The reply body after the transfer coding named in `head`: unchanged, or
// the joined data of a chunked body (chunk extensions ignored, each chunk's
// CR LF terminator checked, the result required to be UTF-8).
[[nodiscard]] Result<std::string> decode_http_body(std::string_view head, std::string_view body);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_HTTP_H_
