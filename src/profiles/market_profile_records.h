// The two records a market-app profile write answers with, their JSON form,
// and the writers' setter of the command fields (the orchestrator completes
// them afterwards from the app's bundle status).
#ifndef TOVIMERA_PROFILES_MARKET_PROFILE_RECORDS_H_
#define TOVIMERA_PROFILES_MARKET_PROFILE_RECORDS_H_

#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

// A managed market profile as written. `managed_command` and `command_hint`
// are left out of the JSON object when absent (not written as null).
struct MarketProfileApplyResult {
  std::string app_id;
  std::string display_name;
  std::string profile;
  std::string model;
  std::string base_url;
  std::string config_dir;
  std::vector<std::string> files;
  std::vector<std::string> env_keys;
  std::optional<std::string> managed_command = std::nullopt;
  bool command_ready = false;
  std::optional<std::string> command_hint = std::nullopt;
  bool session_token_present = true;
  bool api_key_visible = false;

  Json to_json() const;
};

// A custom market profile as written; every key always present.
struct MarketCustomProfileApplyResult {
  std::string app_id;
  std::string display_name;
  std::string provider_id;
  std::string model;
  std::string base_url;
  std::string config_dir;
  std::vector<std::string> files;
  std::vector<std::string> env_keys;
  bool api_key_visible = false;

  Json to_json() const;
};

// The record with no managed command, not ready, and `hint` as its hint.
MarketProfileApplyResult with_command_hint(MarketProfileApplyResult record, std::string hint);

}  // namespace tovimera

#endif  // TOVIMERA_PROFILES_MARKET_PROFILE_RECORDS_H_
