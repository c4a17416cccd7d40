/*
 * Serialises the two profile answer records to JSON objects with snake_case keys, and resets a
 * managed record's command fields to a hint-only state.
 */
#include "profiles/market_profile_records.h"

#include <utility>

namespace tovimera {

Json MarketProfileApplyResult::to_json() const {
  Json json = Json::object();
  json["app_id"] = app_id;
  json["display_name"] = display_name;
  json["profile"] = profile;
  json["model"] = model;
  json["base_url"] = base_url;
  json["config_dir"] = config_dir;
  json["files"] = json_list(files);
  json["env_keys"] = json_list(env_keys);
  // Absent optionals leave their key out entirely, while the boolean fields are always written.
  if (managed_command) json["managed_command"] = *managed_command;
  json["command_ready"] = command_ready;
  if (command_hint) json["command_hint"] = *command_hint;
  json["session_token_present"] = session_token_present;
  json["api_key_visible"] = api_key_visible;
  return json;
}

Json MarketCustomProfileApplyResult::to_json() const {
  Json json = Json::object();
  json["app_id"] = app_id;
  json["display_name"] = display_name;
  json["provider_id"] = provider_id;
  json["model"] = model;
  json["base_url"] = base_url;
  json["config_dir"] = config_dir;
  json["files"] = json_list(files);
  json["env_keys"] = json_list(env_keys);
  json["api_key_visible"] = api_key_visible;
  return json;
}

MarketProfileApplyResult with_command_hint(MarketProfileApplyResult record, std::string hint) {
  // The record is taken by value, so the caller's record changes only if it assigns the result.
  record.managed_command.reset();
  record.command_ready = false;
  record.command_hint = std::move(hint);
  return record;
}

}  // namespace tovimera
