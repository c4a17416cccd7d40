/*
 * Serializes the status snapshot and its parts to JSON. The run state becomes a bare name or an
 * object keyed "Error", and each service becomes its name, running flag, pid and command text. The
 * snapshot becomes one object whose optional parts and lists go through the shared json_record
 * helpers; active_profile is left out.
 */
#include "orchestrator/runtime_status.h"

namespace tovimera {

Json ServiceState::to_json() const {
  switch (kind) {
    case Kind::Stopped: return "Stopped";
    case Kind::Starting: return "Starting";
    case Kind::Running: return "Running";
    case Kind::Stopping: return "Stopping";
    // Error leaves the switch for the object form below. With no default label, any kind not named
    // above also ends up in that object.
    case Kind::Error: break;
  }
  Json out = Json::object();
  out["Error"] = error_message;
  return out;
}

Json ManagedServiceStatus::to_json() const {
  Json out = Json::object();
  out["name"] = name;
  out["running"] = running;
  out["pid"] = json_optional(pid);
  out["command"] = command;
  return out;
}

Json RuntimeStatus::to_json() const {
  Json out = Json::object();
  out["state"] = state.to_json();
  out["quota_remaining"] = quota_remaining;
  out["authenticated"] = authenticated;
  out["account"] = json_optional_record(account);
  out["last_recharge"] = json_optional_record(last_recharge);
  out["environment"] = json_optional_record(environment);
  out["proxy_core"] = json_optional_record(proxy_core);
  out["codex_bundle"] = json_optional_record(codex_bundle);
  out["openclaw_bundle"] = json_optional_record(openclaw_bundle);
  out["market_bundles"] = json_record_list(market_bundles);
  out["openclaw_profile"] = json_optional_record(openclaw_profile);
  out["codex_history"] = json_optional_record(codex_history);
  out["managed_services"] = json_record_list(managed_services);
  out["log_path"] = log_path;
  return out;
}

}  // namespace tovimera
