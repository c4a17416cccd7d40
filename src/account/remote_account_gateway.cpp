/*
 * Implements each account operation over the gateway. Inputs are checked locally first, then the
 * current Unix time is read where the request carries one. Sign-in operations (register, login,
 * password reset, SMS) build the request from the installation identity; operations on an existing
 * session build it from the session, or send its token as authorization. The reply is parsed into
 * a new AccountSession, plus a receipt or context where the operation has one. Most operations get
 * one failover retry through the shared helpers. SSO issuance does its own single retry and
 * reports every transport failure as "gateway_unreachable".
 */
#include "account/remote_account_gateway.h"

#include <utility>

#include "account/gateway_config.h"
#include "account/gateway_replies.h"
#include "account/input_rules.h"
#include "account/operation_checks.h"
#include "account/remote_account_gateway_internal.h"
#include "account/session_token.h"
#include "common/ascii_case.h"
#include "common/json_record.h"
#include "common/text.h"
#include "common/unix_time.h"

namespace tovimera {
namespace {

constexpr std::string_view kSsoEndpoint = "enterprise/sso/issue";
constexpr std::string_view kUnreachable = "gateway_unreachable";

// Fails with `text` when the session has no token worth sending.
Status require_token(const AccountSession& session, std::string_view text) {
  // A token that is empty or only white space fails before any network call, with the wording each
  // caller chooses.
  if (SessionToken(session.session_token).is_blank()) return Error{std::string(text)};
  return ok_status();
}

// The request of an operation made for the signed-in user.
GatewayRequest session_request(const AccountSession& session, std::string_view purpose,
                               uint64_t now) {
  GatewayRequest request;
  request.user_id = session.user_id;
  request.phone = session.phone;
  request.account_kind = session.account_kind;
  request.enterprise_id = session.enterprise_id;
  request.plan = session.plan;
  // Each operation passes its own purpose string, so nonces are made per purpose.
  request.client_nonce = make_client_nonce(purpose);
  request.timestamp = now;
  return request;
}

// The request of an operation made before anyone signs in: the installation's
// identity and the phone typed.
GatewayRequest identity_request(const ClientIdentity& identity, std::string_view phone,
                                std::string_view purpose, uint64_t now) {
  GatewayRequest request;
  request.user_id = identity.user_id;
  request.phone = std::string(phone);
  request.account_kind = identity.account_kind;
  request.enterprise_id = identity.enterprise_id;
  request.client_nonce = make_client_nonce(purpose);
  request.timestamp = now;
  return request;
}

// False when the suffix is longer than the text; otherwise only the tail is compared, ignoring
// ASCII case.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::string sso_address(std::string_view base) {
  std::string sso_base = strip_tovimera_path_suffix(base);
  while (sso_base.ends_with('/')) sso_base.pop_back();
  return sso_base + "/" + std::string(kSsoEndpoint);
}

std::string strip_tovimera_path_suffix(std::string_view address) {
  while (address.ends_with('/')) address.remove_suffix(1);
  // 9 is the length of "/tovimera"; only one such segment is removed, so ".../tovimera/tovimera"
  // keeps one.
  if (ends_with_ignoring_ascii_case(address, "/tovimera")) address.remove_suffix(9);
  return std::string(address);
}

RemoteAccountGateway::RemoteAccountGateway(std::string base_url) {
  // The failover base is derived from base_url before base_url is moved into the transport;
  // reversing these lines would derive it from a moved-from string.
  transport_.failover_base_url = failover_base_for(base_url);
  identity_ = load_client_identity();
  transport_.base_url = std::move(base_url);
}

RemoteAccountGateway::RemoteAccountGateway(GatewayTransport transport, ClientIdentity identity)
    : transport_(std::move(transport)), identity_(std::move(identity)) {}

Result<GatewayResponse> RemoteAccountGateway::post_gateway_request(
    std::string_view endpoint, const GatewayRequest& request) const {
  Result<std::string> body = post_with_failover(transport_, endpoint, request.to_wire_json());
  // Transport errors pass through unchanged; a body that does not parse fails with
  // parse_gateway_response's error.
  if (!body) return std::move(body).take_error();
  return parse_gateway_response(*body);
}

Result<AccountSession> RemoteAccountGateway::authenticate(
    std::string_view endpoint, std::string_view phone, std::optional<std::string> password,
    std::optional<std::string> sms_code, std::optional<std::string> new_password,
    std::string_view plan) const {
  // The plan is checked before the clock or the network. It is also handed to
  // from_gateway_response, so the new session takes the requested plan.
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  GatewayRequest request = identity_request(identity_, phone, "session", *now);
  request.password = std::move(password);
  request.sms_code = std::move(sms_code);
  request.new_password = std::move(new_password);
  // identity_request leaves the plan empty, so it is set here.
  request.plan = std::string(plan);
  Result<GatewayResponse> reply = post_gateway_request(endpoint, request);
  if (!reply) return std::move(reply).take_error();
  return AccountSession::from_gateway_response(std::move(reply).value(), plan);
}

Status RemoteAccountGateway::send_sms_code(std::string_view phone, std::string_view scene) const {
  if (Status valid = check_sms_inputs(phone, scene); !valid) return valid;
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  GatewayRequest request = identity_request(identity_, phone, "sms", *now);
  request.scene = std::string(scene);
  // SMS requests always carry plan "free", whatever plan the user later picks.
  request.plan = "free";
  // The SMS reply is read by its own parser, so this call posts directly instead of through
  // post_gateway_request.
  Result<std::string> body = post_with_failover(transport_, "sms/send", request.to_wire_json());
  if (!body) return std::move(body).take_error();
  return parse_sms_send_response(*body);
}

Result<AccountSession> RemoteAccountGateway::register_account(std::string_view phone,
                                                              std::string_view password,
                                                              std::string_view sms_code,
                                                              std::string_view plan) const {
  if (Status valid = check_register_inputs(phone, password, sms_code); !valid) {
    return std::move(valid).take_error();
  }
  // Register sends password and SMS code, login only the password, and reset the code and new
  // password with no old password.
  return authenticate("register", phone, std::string(password), std::string(sms_code),
                      std::nullopt, plan);
}

Result<AccountSession> RemoteAccountGateway::login(std::string_view phone,
                                                   std::string_view password,
                                                   std::string_view plan) const {
  if (Status valid = check_login_inputs(phone, password); !valid) {
    return std::move(valid).take_error();
  }
  return authenticate("login", phone, std::string(password), std::nullopt, std::nullopt, plan);
}

Result<AccountSession> RemoteAccountGateway::reset_password(std::string_view phone,
                                                            std::string_view sms_code,
                                                            std::string_view new_password,
                                                            std::string_view plan) const {
  if (Status valid = check_reset_password_inputs(phone, sms_code, new_password); !valid) {
    return std::move(valid).take_error();
  }
  return authenticate("password/reset", phone, std::nullopt, std::string(sms_code),
                      std::string(new_password), plan);
}

Result<AccountSession> RemoteAccountGateway::change_password(const AccountSession& session,
                                                             std::string_view old_password,
                                                             std::string_view sms_code,
                                                             std::string_view new_password) const {
  if (Status valid = check_change_password_inputs(old_password, sms_code, new_password); !valid) {
    return std::move(valid).take_error();
  }
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  GatewayRequest request = session_request(session, "password", *now);
  request.password = std::string(old_password);
  request.sms_code = std::string(sms_code);
  request.new_password = std::string(new_password);
  Result<GatewayResponse> reply = post_gateway_request("password/change", request);
  if (!reply) return std::move(reply).take_error();
  // The new session keeps the caller's plan; only set_plan replaces it.
  return AccountSession::from_gateway_response(std::move(reply).value(), session.plan);
}

Result<AccountSession> RemoteAccountGateway::set_plan(const AccountSession& session,
                                                      std::string_view plan) const {
  if (Status valid = validate_plan(plan); !valid) return std::move(valid).take_error();
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  GatewayRequest request = session_request(session, "plan", *now);
  request.plan = std::string(plan);
  Result<GatewayResponse> reply = post_gateway_request("plan", request);
  if (!reply) return std::move(reply).take_error();
  return AccountSession::from_gateway_response(std::move(reply).value(), plan);
}

Result<AccountSession> RemoteAccountGateway::refresh_status(const AccountSession& session) const {
  // The status request has an empty JSON body; the service identifies the user by the token alone.
  if (Status token = require_token(session, "please login first"); !token) {
    return std::move(token).take_error();
  }
  Result<std::string> body =
      post_authorized_with_failover(transport_, "status", "{}", session.session_token);
  if (!body) return std::move(body).take_error();
  Result<GatewayResponse> reply = parse_gateway_response(*body);
  if (!reply) return std::move(reply).take_error();
  return AccountSession::from_gateway_response(std::move(reply).value(), session.plan);
}

Result<RechargeOutcome> RemoteAccountGateway::recharge(const AccountSession& session,
                                                       double amount) const {
  // Written as !(amount > 0) so NaN is refused along with zero and negatives; amount <= 0 would
  // let NaN through.
  if (!(amount > 0)) return Error{"amount must be positive"};
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  GatewayRequest request = session_request(session, "recharge", *now);
  request.paid_amount = amount;
  // The currency sent is always "CNY".
  request.paid_currency = "CNY";
  Result<GatewayResponse> reply = post_gateway_request("recharge", request);
  if (!reply) return std::move(reply).take_error();
  // The session is read from the reply by reference before the reply is moved into the receipt, so
  // these two steps must stay in this order. The receipt's quota_remaining comes from the new
  // session.
  AccountSession next = AccountSession::from_gateway_response(*reply, session.plan);
  RechargeReceipt receipt = RechargeReceipt::from_gateway_response(
      session.user_id, amount, next.quota_remaining, std::move(reply).value());
  return RechargeOutcome{std::move(next), std::move(receipt)};
}

Result<RechargeOutcome> RemoteAccountGateway::recharge_status(const AccountSession& session,
                                                              std::string_view order_id) const {
  if (Status token = require_token(session, "please login first"); !token) {
    return std::move(token).take_error();
  }
  // The trimmed id is both checked and sent: "  ab " sends "ab", and "   " fails here.
  const std::string_view trimmed = trim_white_space(order_id);
  if (trimmed.empty()) return Error{"order id is required"};
  Result<uint64_t> now = unix_time_secs();
  if (!now) return std::move(now).take_error();
  Json body = Json::object();
  body["order_id"] = trimmed;
  body["user_id"] = session.user_id;
  body["phone"] = json_optional(session.phone);
  body["plan"] = session.plan;
  body["timestamp"] = *now;
  Result<std::string> text = post_authorized_with_failover(
      transport_, "recharge/status", json_wire_text(body), session.session_token);
  if (!text) return std::move(text).take_error();
  Result<GatewayResponse> reply = parse_gateway_response(*text);
  if (!reply) return std::move(reply).take_error();
  AccountSession next = AccountSession::from_gateway_response(*reply, session.plan);
  // The reported paid amount (0 when absent) stands in for the amount, so a success reply without
  // a credited quota credits the rounded paid amount.
  const double paid = reply->paid_amount.value_or(0.0);
  RechargeReceipt receipt = RechargeReceipt::from_gateway_response(
      session.user_id, paid, next.quota_remaining, std::move(reply).value());
  return RechargeOutcome{std::move(next), std::move(receipt)};
}

Result<RedeemOutcome> RemoteAccountGateway::redeem_invitation(const AccountSession& session,
                                                              std::string_view code) const {
  // The code is checked before the token, so a bad code is reported even when signed out; it is
  // sent trimmed.
  if (Status valid = validate_invitation_code(code); !valid) return std::move(valid).take_error();
  if (Status token = require_token(session, "please login first"); !token) {
    return std::move(token).take_error();
  }
  const Json body = {{"code", trim_white_space(code)}};
  Result<std::string> text = post_authorized_with_failover(
      transport_, "membership/redeem", json_wire_text(body), session.session_token);
  if (!text) return std::move(text).take_error();
  Result<RedeemInvitationData> data = parse_redeem_response(*text);
  if (!data) return std::move(data).take_error();
  // The new session is the old one with only enterprise_context replaced; the context is copied
  // into it, then moved into the outcome.
  AccountSession next = session;
  next.enterprise_context = data->enterprise_context;
  return RedeemOutcome{std::move(next), std::move(data->enterprise_context)};
}

Result<SsoIssueResponse> RemoteAccountGateway::issue_enterprise_sso(const AccountSession& session,
                                                                    int64_t enterprise_id) const {
  if (Status token = require_token(session, "not_authenticated"); !token) {
    return std::move(token).take_error();
  }
  const std::string body = json_wire_text(Json{{"enterprise_id", enterprise_id}});
  Result<GatewayReply> reply =
      exchange_json(sso_address(transport_.base_url), body, session.session_token, transport_.http);
  if (!reply) {
    // A retry happens only after a transport failure when a failover base is configured. Any other
    // failure, and any failure of the retry, becomes "gateway_unreachable".
    if (!is_gateway_transport_failure(reply.error_code()) || !transport_.failover_base_url) {
      return Error{std::string(kUnreachable)};
    }
    Result<std::string> retried = post_json(sso_address(*transport_.failover_base_url), body,
                                            session.session_token, transport_.http);
    if (!retried) return Error{std::string(kUnreachable)};
    return parse_sso_issue_response(*retried);
  }
  if (reply->succeeded()) return parse_sso_issue_response(reply->body);
  // An error reply with no body text is reported as unreachable, like a transport failure.
  if (!reply->has_body_text()) return Error{std::string(kUnreachable)};
  // The service explains a refusal in the body of its error reply; a grant
  // inside an error reply is still a refusal.
  Error refusal = http_status_failure(*reply);
  Result<SsoIssueResponse> explained = parse_sso_issue_response(refusal.text);
  // If the refusal body does not parse, that parse error is returned instead of the HTTP status
  // failure.
  if (!explained) return std::move(explained).take_error();
  return refusal;
}

}  // namespace tovimera
