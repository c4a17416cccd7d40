/*
 * Turns the history summary into the JSON object the status page shows, one key per field, with
 * provider_counts turned into a nested object that maps each provider name to its count.
 */
#include "codex/codex_history_status.h"

namespace tovimera {

Json CodexHistoryStatus::to_json() const {
  Json counts = Json::object();
  // The map yields names in byte order, and an empty map gives an empty object.
  for (const auto& [provider, count] : provider_counts) counts[provider] = count;

  Json json = Json::object();
  json["codex_home"] = codex_home;
  json["current_provider"] = json_optional(current_provider);
  json["defined_providers"] = json_list(defined_providers);
  json["missing_history_providers"] = json_list(missing_history_providers);
  json["session_index_entries"] = session_index_entries;
  json["active_session_files"] = active_session_files;
  json["archived_session_files"] = archived_session_files;
  json["total_jsonl_files"] = total_jsonl_files;
  json["total_bytes"] = total_bytes;
  json["provider_counts"] = std::move(counts);
  json["errors"] = json_list(errors);
  return json;
}

}  // namespace tovimera
