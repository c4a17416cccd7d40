// The account service's failover rule: a request that failed in transport
// (no connection, nothing or no complete head read) is sent once more to the
// failover base, and transport failures become texts for the user.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_H_
#define TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_H_

#include <optional>
#include <string>
#include <string_view>

#include "account/gateway_http.h"
#include "common/result.h"

namespace tovimera {

// Where a remote gateway sends its requests, and how.
struct GatewayTransport {
  std::string base_url;  // without trailing "/"
  std::optional<std::string> failover_base_url;
  GatewayHttpSettings http;
};

// The base with its trailing "/" removed, one "/", and the endpoint without
// its leading "/".
std::string join_gateway_url(std::string_view base, std::string_view endpoint);

// True when the error text tells of a failure to reach the service at all.
bool is_gateway_transport_failure(std::string_view error);

// The Chinese text for a transport failure; any other text unchanged.
std::string user_facing_gateway_error(std::string_view error);

// POSTs `body` to `endpoint` under the base, without token; after a transport
// failure once more under the failover base.
[[nodiscard]] Result<std::string> post_with_failover(const GatewayTransport& transport,
                                                     std::string_view endpoint,
                                                     std::string_view body);

// The same with a bearer token; an "HTTP <code>: ..." error of the only
// request reaches the caller unmapped.
[[nodiscard]] Result<std::string> post_authorized_with_failover(const GatewayTransport& transport,
                                                                std::string_view endpoint,
                                                                std::string_view body,
                                                                std::string_view token);

// True for an error text that reports an HTTP status ("HTTP " first).
bool is_http_status_error(std::string_view error);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_H_
