// What the worker thread of one market task does: an install or update takes
// the app's bundle through prepare, download, verification and deployment
// (or opens its setup program), then writes the app's profile; an uninstall
// removes the app. Every step publishes a record, so the page follows the
// task phase by phase and read by read. The first error ends the task; the
// worker then publishes "failed" with it.
#ifndef TOVIMERA_MARKET_MARKET_TASK_PIPELINE_H_
#define TOVIMERA_MARKET_MARKET_TASK_PIPELINE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/event_sink.h"
#include "common/result.h"
#include "market/market_bundle_result.h"
#include "market/market_manager.h"
#include "market/market_profile_refresher.h"
#include "market/market_task.h"

namespace tovimera {

// What a worker owns for the whole of its task.
struct MarketTask {
  std::shared_ptr<EventSink> events;
  MarketManager manager;
  // Install and update only; may be none.
  std::shared_ptr<MarketProfileRefresher> profiles;
  // Normalised.
  std::string app_id;
  MarketAction action = MarketAction::kInstall;
};

// Runs the task to its final record. A failed publish of a phase or final
// record ends the task with the sink's text; a failed progress record is
// dropped and the download goes on.
[[nodiscard]] Status run_market_task(const MarketTask& task);

// The message, then "；" and the extra text unless that is absent or blank.
std::string join_task_message(std::string_view message, const std::optional<std::string>& extra);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_TASK_PIPELINE_H_
