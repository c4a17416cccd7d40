/*
 * Turns a gateway reply into the session the caller keeps. The reply is taken by value, so its
 * strings and lists are moved out instead of copied; every session field is assigned from it.
 */
#include "account/account_session.h"

#include <utility>

namespace tovimera {

AccountSession AccountSession::from_gateway_response(GatewayResponse response,
                                                     std::string_view requested_plan) {
  AccountSession session;
  // Moving leaves the reply's fields empty, which is harmless because the reply is not read again
  // here.
  session.user_id = std::move(response.user_id);
  session.phone = std::move(response.phone);
  session.account_kind = response.account_kind;
  session.enterprise_id = std::move(response.enterprise_id);
  // Only an empty plan falls back; a plan of blanks is the service's answer.
  session.plan = response.plan.empty() ? std::string(requested_plan) : std::move(response.plan);
  session.quota_remaining = response.quota_remaining;
  session.session_token = std::move(response.session_token);
  session.session_expires_at = response.session_expires_at;
  session.api_credential_level = response.api_credential_level;
  session.enterprise_context = std::move(response.enterprise_context);
  session.available_identities = std::move(response.available_identities);
  return session;
}

}  // namespace tovimera
