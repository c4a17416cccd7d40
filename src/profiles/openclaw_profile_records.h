// What an OpenClaw profile write did, as the page shows it. The session token
// or API key written into OpenClaw's files never appears here.
#ifndef TOVIMERA_PROFILES_OPENCLAW_PROFILE_RECORDS_H_
#define TOVIMERA_PROFILES_OPENCLAW_PROFILE_RECORDS_H_

#include <string>

#include "common/json_record.h"

namespace tovimera {

// A managed profile pointing OpenClaw at the account's gateway. Paths are
// held as text.
struct OpenClawProfileApplyResult {
  std::string provider_id;
  std::string plan;
  std::string model;
  std::string base_url;
  std::string openclaw_home;
  std::string config_path;
  std::string models_path;
  bool session_token_present = false;
  bool api_key_visible = false;

  Json to_json() const;
};

// A custom profile pointing OpenClaw at an API the user names.
struct OpenClawCustomProfileApplyResult {
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string openclaw_home;
  std::string config_path;
  std::string models_path;
  bool api_key_visible = false;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_OPENCLAW_PROFILE_RECORDS_H_
