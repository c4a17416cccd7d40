/*
 * Turns the enterprise portal records into JSON objects, and builds an identity view from an
 * enterprise-admin identity. Each to_json writes every field under a key spelled like the member.
 * from_identity copies the identity's fields one for one and adds the window flag that the caller
 * passes in.
 */
#include "account/enterprise_portal_records.h"

namespace tovimera {

Json OpenPortalResult::to_json() const {
  Json out = Json::object();
  out["enterprise_id"] = enterprise_id;
  out["enterprise_code"] = enterprise_code;
  out["window_label"] = window_label;
  out["sso_token_prefix"] = sso_token_prefix;
  out["sso_url_redacted"] = sso_url_redacted;
  out["expires_at_unix_ms"] = expires_at_unix_ms;
  return out;
}

EnterpriseIdentityView EnterpriseIdentityView::from_identity(
    const AvailableIdentityRaw::EnterpriseAdmin& identity, bool window_open) {
  EnterpriseIdentityView view;
  view.enterprise_id = identity.enterprise_id;
  view.enterprise_code = identity.enterprise_code;
  view.enterprise_display_name = identity.enterprise_display_name;
  view.role = identity.role;
  view.brand_logo_url = identity.brand_logo_url;
  view.brand_color = identity.brand_color;
  // The identity itself carries no window state, so the flag is whatever the caller decided for
  // this enterprise.
  view.window_open = window_open;
  return view;
}

Json EnterpriseIdentityView::to_json() const {
  Json out = Json::object();
  out["enterprise_id"] = enterprise_id;
  out["enterprise_code"] = enterprise_code;
  out["enterprise_display_name"] = enterprise_display_name;
  out["role"] = role;
  // The key is always written; an absent logo or colour goes through json_optional instead of
  // being left out of the object.
  out["brand_logo_url"] = json_optional(brand_logo_url);
  out["brand_color"] = json_optional(brand_color);
  out["window_open"] = window_open;
  return out;
}

Json EnterprisePortalWindow::to_json() const {
  Json out = Json::object();
  out["enterprise_id"] = enterprise_id;
  out["enterprise_code"] = enterprise_code;
  out["window_label"] = window_label;
  out["opened_at_unix_ms"] = opened_at_unix_ms;
  return out;
}

}  // namespace tovimera
