// The latest state of one market task (install, update or uninstall of an
// app): the payload of the "tovimera://market-task" event, the elements of
// the task list, and the task of a start answer.
#ifndef TOVIMERA_MARKET_MARKET_TASK_H_
#define TOVIMERA_MARKET_MARKET_TASK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

// The event that carries every new task record to the page.
inline constexpr std::string_view kMarketTaskEvent = "tovimera://market-task";

// True for the phases of a task still in progress: "queued",
// "checking_local", "downloading", "verifying", "ready_to_install",
// "opening_installer" and "uninstalling". Any other phase text is final.
bool is_active_task_phase(std::string_view phase);

enum class MarketAction { kInstall, kUpdate, kUninstall };

// "install", "update", "uninstall": the records' `action`.
std::string_view market_action_text(MarketAction action);
// "安装", "更新", "卸载": what a failed record's message starts with.
std::string_view market_action_label(MarketAction action);

// Whole seconds since 1970-01-01 UTC, 0 while the clock reads earlier.
uint64_t unix_now_secs();

struct MarketTaskStatus {
  std::string app_id;
  // "install", "update" or "uninstall".
  std::string action;
  std::string display_name;
  std::string phase;
  uint8_t progress = 0;  // 0 to 100
  uint64_t downloaded_bytes = 0;
  std::optional<uint64_t> total_bytes;
  std::string message;
  std::optional<std::vector<std::string>> install_command;
  std::optional<uint32_t> installer_pid;
  std::optional<std::string> error;
  uint64_t updated_at = 0;  // Unix seconds

  Json to_json() const;
};

// A record made now with no download counts, command, process id or error.
MarketTaskStatus market_task_record(std::string app_id, MarketAction action,
                                    std::string display_name, std::string phase, uint8_t progress,
                                    std::string message);

// `task` is the new task, or the one already running for the app when
// `accepted` is false.
struct MarketInstallStartResult {
  bool accepted = false;
  MarketTaskStatus task;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_TASK_H_
