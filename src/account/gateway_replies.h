// How the remote backend reads the service's replies into answers or into
// the error texts the page shows.
#ifndef TOVIMERA_ACCOUNT_GATEWAY_REPLIES_H_
#define TOVIMERA_ACCOUNT_GATEWAY_REPLIES_H_

#include <string_view>

#include "account/gateway_records.h"
#include "common/result.h"

namespace tovimera {

// A plain GatewayResponse, else the data of a wrapped one; a wrapped
// success=false gives its message.
[[nodiscard]] Result<GatewayResponse> parse_gateway_response(std::string_view body);

// The reply of sms/send: success, or the service's message.
[[nodiscard]] Status parse_sms_send_response(std::string_view body);

// The reply of membership/redeem.
[[nodiscard]] Result<RedeemInvitationData> parse_redeem_response(std::string_view body);

// The grant of enterprise/sso/issue. `text` is a reply body, or an error text
// "HTTP <code>: <body>" whose body is read the same way.
[[nodiscard]] Result<SsoIssueResponse> parse_sso_issue_response(std::string_view text);

}  // namespace tovimera

#endif  // TOVIMERA_ACCOUNT_GATEWAY_REPLIES_H_
