/*
 * Sends a POST to the primary base and sends it once more to the failover base only when the first
 * try fails in transport and a failover base is configured. Transport failures are turned into
 * user texts by marker prefix. The plain and authorized entry points share one rule and differ
 * only in the token they pass.
 */
#include "account/gateway_failover.h"

#include <utility>

namespace tovimera {
namespace {

// Joins the primary's user text and the failover's user text when both tries fail in transport.
constexpr std::string_view kFailoverSeparator = "；备用账号网关也不可用：";

std::string user_text_of(const Result<std::string>& failed) {
  return user_facing_gateway_error(failed.error_code(), failed.error());
}

Result<std::string> post_with_failover_rule(const GatewayTransport& transport,
                                            std::string_view endpoint, std::string_view body,
                                            std::optional<std::string_view> token) {
  Result<std::string> first =
      post_json(join_gateway_url(transport.base_url, endpoint), body, token, transport.http);
  // A successful first reply is returned untouched; the failover base is never contacted.
  if (first) return first;
  if (is_gateway_transport_failure(first.error_code()) && transport.failover_base_url) {
    Result<std::string> second = post_json(
        join_gateway_url(*transport.failover_base_url, endpoint), body, token, transport.http);
    if (second) return second;
    // Keeps the failover's error code; the text reads primary's user text, the separator, then the
    // failover's user text.
    return Error{second.error_code(),
                 user_text_of(first) + std::string(kFailoverSeparator) + user_text_of(second)};
  }
  // HTTP status, URL and decoding errors return as they are, with no retry and no rewording.
  if (!is_gateway_transport_failure(first.error_code())) return first;
  // A transport failure with no failover base keeps its code but gets the user text.
  return Error{first.error_code(), user_text_of(first)};
}

}  // namespace

std::string join_gateway_url(std::string_view base, std::string_view endpoint) {
  while (base.ends_with('/')) base.remove_suffix(1);
  while (endpoint.starts_with('/')) endpoint.remove_prefix(1);
  return std::string(base) + "/" + std::string(endpoint);
}

bool is_gateway_transport_failure(ErrorCode code) { return code == ErrorCode::kTransport; }

std::string user_facing_gateway_error(ErrorCode code, std::string_view text) {
  if (!is_gateway_transport_failure(code)) return std::string(text);
  // Only post_json's own transport texts get here; each begins with its
  // marker. A write failure has no words of its own for the user.
  const std::pair<std::string_view, std::string_view> texts[] = {
      {kGatewayEmptyReply, "账号服务返回空响应，请稍后重试"},
      {kGatewayConnectFailed, "账号服务连接失败，请检查网络后重试"},
      {kGatewayReadFailed, "账号服务读取失败，请稍后重试"},
  };
  for (const auto& [marker, user_text] : texts) {
    // A prefix match, because post_json's texts are "marker: reason". A write failure matches no
    // marker and keeps its raw text.
    if (text.starts_with(marker)) return std::string(user_text);
  }
  return std::string(text);
}

Result<std::string> post_with_failover(const GatewayTransport& transport,
                                       std::string_view endpoint, std::string_view body) {
  return post_with_failover_rule(transport, endpoint, body, std::nullopt);
}

Result<std::string> post_authorized_with_failover(const GatewayTransport& transport,
                                                  std::string_view endpoint,
                                                  std::string_view body, std::string_view token) {
  return post_with_failover_rule(transport, endpoint, body, token);
}

}  // namespace tovimera
