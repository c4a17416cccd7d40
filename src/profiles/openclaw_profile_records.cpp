/*
 * Turns the two profile write records into JSON objects for the page, one member per field under
 * the field's own name.
 */
#include "profiles/openclaw_profile_records.h"

namespace tovimera {

Json OpenClawProfileApplyResult::to_json() const {
  Json out = Json::object();
  out["provider_id"] = provider_id;
  out["plan"] = plan;
  out["model"] = model;
  out["base_url"] = base_url;
  out["openclaw_home"] = openclaw_home;
  out["config_path"] = config_path;
  out["models_path"] = models_path;
  out["session_token_present"] = session_token_present;
  out["api_key_visible"] = api_key_visible;
  return out;
}

// The custom record has no plan or session_token_present member, unlike the managed one.
Json OpenClawCustomProfileApplyResult::to_json() const {
  Json out = Json::object();
  out["provider_id"] = provider_id;
  out["model"] = model;
  out["base_url"] = base_url;
  out["openclaw_home"] = openclaw_home;
  out["config_path"] = config_path;
  out["models_path"] = models_path;
  out["api_key_visible"] = api_key_visible;
  return out;
}

}  // namespace tovimera
