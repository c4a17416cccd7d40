#include "account/gateway_failover.h"

namespace tovimera {
namespace {

constexpr std::string_view kFailoverSeparator = "；备用账号网关也不可用：";

Result<std::string> post_with_failover_rule(const GatewayTransport& transport,
                                            std::string_view endpoint, std::string_view body,
                                            std::optional<std::string_view> token,
                                            bool keep_http_status_errors) {
  Result<std::string> first =
      post_json(join_gateway_url(transport.base_url, endpoint), body, token, transport.http);
  if (first) return first;
  if (is_gateway_transport_failure(first.error()) && transport.failover_base_url) {
    Result<std::string> second = post_json(
        join_gateway_url(*transport.failover_base_url, endpoint), body, token, transport.http);
    if (second) return second;
    return Error{user_facing_gateway_error(first.error()) + std::string(kFailoverSeparator) +
                 user_facing_gateway_error(second.error())};
  }
  if (keep_http_status_errors && is_http_status_error(first.error())) return first;
  return Error{user_facing_gateway_error(first.error())};
}

}  // namespace

std::string join_gateway_url(std::string_view base, std::string_view endpoint) {
  while (base.ends_with('/')) base.remove_suffix(1);
  while (endpoint.starts_with('/')) endpoint.remove_prefix(1);
  return std::string(base) + "/" + std::string(endpoint);
}

bool is_gateway_transport_failure(std::string_view error) {
  for (const std::string_view marker : {"gateway response missing header separator",
                                        "gateway connect failed", "gateway read failed",
                                        "Empty reply"}) {
    if (error.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

std::string user_facing_gateway_error(std::string_view error) {
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"gateway response missing header separator", "账号服务返回空响应，请稍后重试"},
      {"gateway connect failed", "账号服务连接失败，请检查网络后重试"},
      {"gateway read failed", "账号服务读取失败，请稍后重试"},
  };
  for (const auto& [marker, text] : texts) {
    if (error.find(marker) != std::string_view::npos) return std::string(text);
  }
  return std::string(error);
}

bool is_http_status_error(std::string_view error) { return error.starts_with("HTTP "); }

Result<std::string> post_with_failover(const GatewayTransport& transport,
                                       std::string_view endpoint, std::string_view body) {
  return post_with_failover_rule(transport, endpoint, body, std::nullopt, false);
}

Result<std::string> post_authorized_with_failover(const GatewayTransport& transport,
                                                  std::string_view endpoint,
                                                  std::string_view body, std::string_view token) {
  return post_with_failover_rule(transport, endpoint, body, token, true);
}

}  // namespace tovimera
