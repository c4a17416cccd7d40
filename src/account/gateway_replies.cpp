/*
 * Turns account service reply bodies into records or errors. parse_gateway_response tries the
 * plain record first and then the success envelope. The SMS, redeem and SSO parsers read their own
 * envelope shapes. Each one maps success=false to an error through envelope_failure.
 */
#include "account/gateway_replies.h"

#include <optional>
#include <string>

namespace tovimera {
namespace {

// The failure of an envelope with success=false: a non-empty error code,
// else the message (even an empty one), else `fallback`.
Error envelope_failure(const std::optional<std::string>& error_code,
                       const std::optional<std::string>& message, std::string_view fallback) {
  // An empty error code is skipped, so the message is used instead.
  if (error_code && !error_code->empty()) return Error{*error_code};
  if (message) return Error{*message};
  return Error{std::string(fallback)};
}

}  // namespace

Result<GatewayResponse> parse_gateway_response(std::string_view body) {
  Result<GatewayResponse> plain = GatewayResponse::from_json(body);
  // The plain shape wins when it parses; the wrapped shape is tried only after it fails. Both
  // texts are kept, as in "gateway response invalid: raw=<plain error>; wrapped=<wrapped error>".
  if (plain) return plain;
  Result<WrappedGatewayResponse> wrapped = WrappedGatewayResponse::from_json(body);
  if (!wrapped) {
    return Error{"gateway response invalid: raw=" + plain.error() + "; wrapped=" + wrapped.error()};
  }
  if (!wrapped->success) {
    // The wrapped envelope has no error_code, so only the message or the fallback can be the
    // error.
    return envelope_failure(std::nullopt, wrapped->message, "gateway returned success=false");
  }
  if (!wrapped->data) return Error{"gateway response missing data"};
  return std::move(*wrapped->data);
}

Status parse_sms_send_response(std::string_view body) {
  bool success;
  std::optional<std::string> message;
  // A body whose data does not read as a GatewayResponse fails here and is then read as the
  // generic envelope, which does not look at data.
  if (Result<WrappedGatewayResponse> wrapped = WrappedGatewayResponse::from_json(body)) {
    success = wrapped->success;
    message = std::move(wrapped->message);
  } else {
    Result<GenericWrappedResponse> generic = GenericWrappedResponse::from_json(body);
    // Only the generic reader's text is reported, not the wrapped one's.
    if (!generic) return Error{"gateway success response invalid: " + generic.error()};
    success = generic->success;
    message = std::move(generic->message);
  }
  if (success) return ok_status();
  return envelope_failure(std::nullopt, message, "gateway returned success=false");
}

Result<RedeemInvitationData> parse_redeem_response(std::string_view body) {
  Result<RedeemInvitationResponse> reply = RedeemInvitationResponse::from_json(body);
  if (!reply) return Error{"redeem response invalid: " + reply.error()};
  // A non-empty error_code takes precedence over the message.
  if (!reply->success) return envelope_failure(reply->error_code, reply->message, "redeem failed");
  if (!reply->data) return Error{"redeem response missing data"};
  return std::move(*reply->data);
}

Result<SsoIssueResponse> parse_sso_issue_response(std::string_view text) {
  // Lets an http_status_failure text be parsed. Example: "HTTP 403: {...}" becomes "{...}". The
  // search starts after "HTTP ". Without ": " the text stays whole.
  if (text.starts_with("HTTP ")) {
    const size_t separator = text.find(": ", 5);
    if (separator != std::string_view::npos) text.remove_prefix(separator + 2);
  }
  Result<SsoIssueWrappedResponse> reply = SsoIssueWrappedResponse::from_json(text);
  if (!reply) return Error{"sso issue response invalid: " + reply.error()};
  if (!reply->success) {
    return envelope_failure(reply->error_code, reply->message, "sso issue failed");
  }
  // success=true with no data is still a failure.
  if (!reply->data) return Error{"sso issue response missing data"};
  return std::move(*reply->data);
}

}  // namespace tovimera
