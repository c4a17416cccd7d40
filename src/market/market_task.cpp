/*
 * Maps task phases and actions to the texts that records carry, stamps each new record with the
 * current clock, and turns records into the JSON the page receives. market_task_record fills the
 * fields every phase needs and leaves download counts, command, process id and error at their
 * defaults for callers to set. to_json writes every key, with null for an absent optional.
 */
#include "market/market_task.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/unix_time.h"

namespace tovimera {

bool is_active_task_phase(std::string_view phase) {
  static constexpr std::array<std::string_view, 7> kActivePhases = {
      "queued",           "checking_local",    "downloading", "verifying",
      "ready_to_install", "opening_installer", "uninstalling"};
  // Exact, case-sensitive match against the seven entries, so "Queued" or " queued" counts as
  // final.
  return std::ranges::find(kActivePhases, phase) != kActivePhases.end();
}

std::string_view market_action_text(MarketAction action) {
  switch (action) {
    case MarketAction::kInstall:
      return "install";
    case MarketAction::kUpdate:
      return "update";
    case MarketAction::kUninstall:
      return "uninstall";
  }
  // Reached only for a value outside the three enumerators, such as one cast from an integer; such
  // a value reads as install.
  return "install";
}

std::string_view market_action_label(MarketAction action) {
  switch (action) {
    case MarketAction::kInstall:
      return "安装";
    case MarketAction::kUpdate:
      return "更新";
    case MarketAction::kUninstall:
      return "卸载";
  }
  return "安装";
}

uint64_t unix_now_secs() {
  Result<uint64_t> now = unix_time_secs();
  // Any error from unix_time_secs becomes 0, so building a record never fails on the clock.
  return now ? *now : 0;
}

MarketTaskStatus market_task_record(std::string app_id, MarketAction action,
                                    std::string display_name, std::string phase, uint8_t progress,
                                    std::string message) {
  MarketTaskStatus record;
  record.app_id = std::move(app_id);
  record.action = std::string(market_action_text(action));
  record.display_name = std::move(display_name);
  record.phase = std::move(phase);
  record.progress = progress;
  record.message = std::move(message);
  // The time of building, not of publishing: a record built early and published later carries the
  // earlier second.
  record.updated_at = unix_now_secs();
  return record;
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
  // An absent command is written as null rather than left out, so the page always finds the key.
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
