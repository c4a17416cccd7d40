// The account service's failover rule: a request that failed in transport
// (no connection, a failed write or read, nothing or no complete head read)
// is sent once more to the failover base, and transport failures become texts
// for the user. The rule branches on the error's kind only: a reply body
// never counts as a transport failure, whatever words it holds.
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

// True for a failure to reach the service at all, the one kind that is sent
// on to the failover base.
bool is_gateway_transport_failure(ErrorCode code);

// The Chinese text for a transport failure of post_json ("gateway connect
// failed", "gateway read failed", "gateway response missing header
// separator"); any other error's text unchanged.
std::string user_facing_gateway_error(ErrorCode code, std::string_view text);

// POSTs `body` to `endpoint` under the base, without token; after a transport
// failure once more under the failover base.
[[nodiscard]] Result<std::string> post_with_failover(const GatewayTransport& transport,
                                                     std::string_view endpoint,
                                                     std::string_view body);

// The same with a bearer token.
[[nodiscard]] Result<std::string> post_authorized_with_failover(const GatewayTransport& transport,
                                                                std::string_view endpoint,
                                                                std::string_view body,
                                                                std::string_view token);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_FAILOVER_H_
