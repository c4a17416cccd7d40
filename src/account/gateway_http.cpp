/*
 * Implements one HTTP/1.1 JSON POST per fresh connection: build the request text, dial, set
 * time-outs, write, read to the end, check UTF-8, split head from body, read the status and decode
 * a chunked body. post_json adds the 2xx check on top of exchange_json. transport_failure tags the
 * failures to reach the service with ErrorCode::kTransport and a marker prefix, which the failover
 * code matches.
 */
#include "account/gateway_http.h"

#include <limits>

#include "account/session_token.h"
#include "common/http_head.h"
#include "common/http_url.h"
#include "common/io_error.h"
#include "common/text.h"

namespace tovimera {
namespace {

std::string request_text(const HttpTarget& target, std::string_view body,
                         std::optional<std::string_view> token) {
  std::string request = "POST " + target.path + " HTTP/1.1\r\n";
  request += "Host: " + target.authority + "\r\n";
  if (token) {
    const SessionToken bearer(*token);
    // The token is trimmed, and a blank token leaves out the Authorization header instead of
    // sending an empty bearer.
    if (!bearer.is_blank()) request += "Authorization: Bearer " + std::string(bearer.trimmed()) + "\r\n";
  }
  request += "Content-Type: application/json\r\n";
  request += "Accept: application/json\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // The server is asked to close after replying, which is how read_to_end finds the end of the
  // reply.
  request += "Connection: close\r\n";
  request += "\r\n";
  request += body;
  return request;
}

Result<std::string> decode_chunked(std::string_view body) {
  std::string decoded;
  size_t position = 0;
  for (;;) {
    // Fewer than two bytes left means no size line can follow. Position never passes the body's
    // size, because the end check below guarantees data_end + 2 fits, so this subtraction cannot
    // wrap.
    if (body.size() - position < 2) return Error{"chunked gateway response missing chunk size"};
    const size_t line_end = body.find("\r\n", position);
    if (line_end == std::string_view::npos) {
      return Error{"chunked gateway response missing chunk size"};
    }
    const std::string_view size_line = body.substr(position, line_end - position);
    if (std::optional<std::string> bad = utf8_error_text(size_line)) {
      return Error{"chunked size is not utf-8: " + *bad};
    }
    // Chunk extensions after ";" carry nothing this client uses.
    const std::string_view size_text = trim_white_space(size_line.substr(0, size_line.find(';')));
    Result<uint64_t> size = parse_chunk_size(size_text);
    if (!size) return Error{"chunked size invalid: " + size.error()};
    // The zero-size chunk ends decoding; anything after it, such as trailer fields, is neither
    // read nor checked.
    if (*size == 0) break;
    const size_t data_start = line_end + 2;
    // Guards the addition below, so a huge declared size cannot wrap data_end around to a small
    // value.
    if (*size > std::numeric_limits<size_t>::max() - data_start) {
      return Error{"chunked response size overflow"};
    }
    const size_t data_end = data_start + static_cast<size_t>(*size);
    // Both the chunk's data and its two-byte terminator must lie inside the body.
    if (data_end > body.size() || body.size() - data_end < 2) {
      return Error{"chunked gateway response ended early"};
    }
    decoded.append(body.substr(data_start, data_end - data_start));
    if (body.substr(data_end, 2) != "\r\n") {
      return Error{"chunked gateway response missing chunk terminator"};
    }
    position = data_end + 2;
  }
  // Checked on the joined data, since one UTF-8 character may be split across two chunks.
  if (std::optional<std::string> bad = utf8_error_text(decoded)) {
    return Error{"chunked body is not utf-8: " + *bad};
  }
  return decoded;
}

Error transport_failure(std::string_view what, std::string_view reason) {
  return Error{ErrorCode::kTransport, std::string(what) + ": " + std::string(reason)};
}

}  // namespace

Result<std::string> decode_http_body(std::string_view head, std::string_view body) {
  // A body without chunked coding is returned as it came, with no Content-Length check.
  if (!is_chunked_head(head)) return std::string(body);
  return decode_chunked(body);
}

bool GatewayReply::has_body_text() const { return !trim_white_space(body).empty(); }

Result<GatewayReply> exchange_json(std::string_view url, std::string_view body,
                                   std::optional<std::string_view> token,
                                   const GatewayHttpSettings& settings) {
  Result<HttpTarget> target =
      parse_request_url(url, {.url = "account gateway URL", .host = "gateway host"});
  // A bad URL keeps its own error kind, so it never triggers failover.
  if (!target) return std::move(target).take_error();

  // Every path from here on closes the connection when `connection` goes.
  DialOutcome connection = dial(target->host, target->port, settings.connect_timeout);
  if (!connection.ok()) return transport_failure(kGatewayConnectFailed, connection.error.text);
  Socket& socket = connection.socket;
  // Time-out setup errors are not wrapped by transport_failure and keep whatever kind the socket
  // gives.
  if (Status set = socket.set_read_timeout(settings.read_timeout); !set) {
    return std::move(set).take_error();
  }
  if (Status set = socket.set_write_timeout(settings.write_timeout); !set) {
    return std::move(set).take_error();
  }

  if (Status written = socket.write_all(request_text(*target, body, token)); !written) {
    return transport_failure(kGatewayWriteFailed, written.error());
  }
  Result<std::string> reply = socket.read_to_end(settings.reply_limits);
  if (!reply) return transport_failure(kGatewayReadFailed, reply.error());
  // A reply that is not UTF-8 counts as a read failure, so it may still go on to the failover
  // base.
  if (!is_valid_utf8(*reply)) return transport_failure(kGatewayReadFailed, kInvalidUtf8Text);

  const std::optional<HttpReplyParts> parts = split_http_reply(*reply);
  // The bare marker, with no reason appended, is what user_facing_gateway_error maps to the
  // empty-reply text.
  if (!parts) return Error{ErrorCode::kTransport, std::string(kGatewayEmptyReply)};
  const std::optional<uint16_t> status = http_status_of_head(parts->head);
  // Built without ErrorCode::kTransport here, so a head with no readable status does not trigger
  // failover.
  if (!status) return Error{"gateway response missing status"};
  Result<std::string> decoded = decode_http_body(parts->head, parts->body);
  if (!decoded) return std::move(decoded).take_error();
  return GatewayReply{*status, std::move(decoded).value()};
}

Result<std::string> post_json(std::string_view url, std::string_view body,
                              std::optional<std::string_view> token,
                              const GatewayHttpSettings& settings) {
  Result<GatewayReply> reply = exchange_json(url, body, token, settings);
  if (!reply) return std::move(reply).take_error();
  // Any status outside 200 to 299 becomes a kHttpStatus error; the body is not returned.
  if (!reply->succeeded()) return http_status_failure(*reply);
  return std::move(reply->body);
}

Error http_status_failure(const GatewayReply& reply) {
  const std::string code = std::to_string(reply.status);
  // Example: status 404 with body "{...}" gives "HTTP 404: {...}"; a body of only white space
  // gives "gateway returned HTTP 404".
  if (reply.has_body_text()) return Error{ErrorCode::kHttpStatus, "HTTP " + code + ": " + reply.body};
  return Error{ErrorCode::kHttpStatus, "gateway returned HTTP " + code};
}

}  // namespace tovimera
