#include "market/market_task.h"

#include <algorithm>
#include <array>

namespace tovimera {

bool is_active_task_phase(std::string_view phase) {
  static constexpr std::array<std::string_view, 7> kActivePhases = {
      "queued",           "checking_local",    "downloading", "verifying",
      "ready_to_install", "opening_installer", "uninstalling"};
  return std::ranges::find(kActivePhases, phase) != kActivePhases.end();
}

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
