/*
 * Binds each gateway reply record to its JSON keys through read_json_record and gives each
 * top-level record a from_json that parses a whole body strictly. Nested records are read through
 * these same overloads: GatewayResponse as the data of WrappedGatewayResponse, SsoIssueResponse
 * inside the SSO envelope and RedeemInvitationData inside the redeem envelope. So a key changed in
 * one place changes the plain and the wrapped reading alike.
 */
#include "account/gateway_records.h"

namespace tovimera {

JsonReadStatus read_json(const JsonIn& in, GatewayResponse& out) {
  // The quoted name is what the reader's error text calls this record. available_identities alone
  // goes through json_field_or_default; every other member here uses json_field.
  return read_json_record(
      in, "struct GatewayResponse",
      {json_field("user_id", out.user_id), json_field("phone", out.phone),
       json_field("account_kind", out.account_kind), json_field("enterprise_id", out.enterprise_id),
       json_field("plan", out.plan), json_field("quota_remaining", out.quota_remaining),
       json_field("session_token", out.session_token),
       json_field("session_expires_at", out.session_expires_at),
       json_field("api_credential_level", out.api_credential_level),
       json_field("order_id", out.order_id), json_field("status", out.status),
       json_field("credited_quota", out.credited_quota),
       json_field("expected_quota", out.expected_quota), json_field("paid_amount", out.paid_amount),
       json_field("paid_currency", out.paid_currency), json_field("payment_url", out.payment_url),
       json_field("payment_params", out.payment_params),
       json_field("effective_at", out.effective_at),
       json_field("enterprise_context", out.enterprise_context),
       json_field_or_default("available_identities", out.available_identities)});
}

// data is read through the GatewayResponse overload above, with the same rules.
JsonReadStatus read_json(const JsonIn& in, WrappedGatewayResponse& out) {
  return read_json_record(in, "struct WrappedGatewayResponse",
                          {json_field("success", out.success), json_field("message", out.message),
                           json_field("data", out.data)});
}

// Has no data field, so it still reads an envelope whose data does not form a GatewayResponse.
JsonReadStatus read_json(const JsonIn& in, GenericWrappedResponse& out) {
  return read_json_record(in, "struct GenericWrappedResponse",
                          {json_field("success", out.success), json_field("message", out.message)});
}

// SsoIssueResponse has no from_json of its own; it is read only as the data of
// SsoIssueWrappedResponse.
JsonReadStatus read_json(const JsonIn& in, SsoIssueResponse& out) {
  return read_json_record(in, "struct SsoIssueResponse",
                          {json_field("sso_url", out.sso_url), json_field("sso_token", out.sso_token),
                           json_field("expires_at_unix_ms", out.expires_at_unix_ms)});
}

// Unlike WrappedGatewayResponse, the SSO and redeem envelopes also read error_code, which
// envelope_failure prefers over the message.
JsonReadStatus read_json(const JsonIn& in, SsoIssueWrappedResponse& out) {
  return read_json_record(in, "struct SsoIssueWrappedResponse",
                          {json_field("success", out.success), json_field("message", out.message),
                           json_field("error_code", out.error_code), json_field("data", out.data)});
}

// enterprise_context is a plain member here, not optional.
JsonReadStatus read_json(const JsonIn& in, RedeemInvitationData& out) {
  return read_json_record(in, "struct RedeemInvitationData",
                          {json_field("enterprise_context", out.enterprise_context)});
}

JsonReadStatus read_json(const JsonIn& in, RedeemInvitationResponse& out) {
  return read_json_record(in, "struct RedeemInvitationResponse",
                          {json_field("success", out.success), json_field("message", out.message),
                           json_field("error_code", out.error_code), json_field("data", out.data)});
}

// Each from_json yields one complete record or one error holding the reader's text.
Result<GatewayResponse> GatewayResponse::from_json(std::string_view body) {
  return read_strict_json<GatewayResponse>(body);
}

Result<WrappedGatewayResponse> WrappedGatewayResponse::from_json(std::string_view body) {
  return read_strict_json<WrappedGatewayResponse>(body);
}

Result<GenericWrappedResponse> GenericWrappedResponse::from_json(std::string_view body) {
  return read_strict_json<GenericWrappedResponse>(body);
}

Result<SsoIssueWrappedResponse> SsoIssueWrappedResponse::from_json(std::string_view body) {
  return read_strict_json<SsoIssueWrappedResponse>(body);
}

Result<RedeemInvitationResponse> RedeemInvitationResponse::from_json(std::string_view body) {
  return read_strict_json<RedeemInvitationResponse>(body);
}

}  // namespace tovimera
