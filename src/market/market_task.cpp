#include "market/market_task.h"

namespace tovimera {

Json MarketTaskStatus::to_json() const {
  Json out = Json::object();
  out["app_id"] = app_id;
  out["action"] = action;
  out["display_name"] = display_name;
  out["phase"] = phase;
  out["progress"] = progress;
  out["downloaded_bytes"] = downloaded_bytes;
  out["total_bytes"] = json_optional(total_bytes);
  out["message"] = message;
  out["install_command"] = install_command ? json_list(*install_command) : Json(nullptr);
  out["installer_pid"] = json_optional(installer_pid);
  out["error"] = json_optional(error);
  out["updated_at"] = updated_at;
  return out;
}

Json MarketInstallStartResult::to_json() const {
  Json out = Json::object();
  out["accepted"] = accepted;
  out["task"] = task.to_json();
  return out;
}

}  // namespace tovimera
