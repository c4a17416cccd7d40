// The state behind the page's market commands: for each app the latest
// record of its install, update or uninstall task. A request is accepted
// only while the app has no task in progress; each accepted task runs on a
// worker thread of its own and every new record goes to the page as the
// event "tovimera://market-task".
//
// The task-map lock guards the map alone. It is held for one lookup, one
// insertion or one copy of all records, never while a record is sent, while
// a worker downloads, deploys or uninstalls, or while profiles are written.
#ifndef TOVIMERA_MARKET_MARKET_MANAGER_H_
#define TOVIMERA_MARKET_MARKET_MANAGER_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/event_sink.h"
#include "common/result.h"
#include "market/market_profile_refresher.h"
#include "market/market_task.h"
#include "market/mirror_download.h"
#include "platform/installer_operations.h"

namespace tovimera {

inline constexpr std::string_view kMarketTaskLockPoisoned = "market task lock poisoned";

// Runs `body` on a new thread that nobody waits for; the error text when the
// system refuses to start one (`body` then never runs).
using MarketWorkerStart = std::function<Status(std::function<void()> body)>;
Status start_detached_worker(std::function<void()> body);

// What the tasks work with besides their records.
struct MarketTaskSettings {
  // Used by several workers at once.
  std::shared_ptr<InstallerOperations> operations;
  MirrorDownloadSettings download;
  MarketWorkerStart start_worker = start_detached_worker;
  // Called once a task's final record is stored, before it is sent, with no
  // lock of the market held: whoever keeps a view of the apps' files learns
  // that they may have changed. None: nobody is told.
  std::function<void()> task_ended = nullptr;
};

// This platform's installer operations and the mirror's own time-outs.
MarketTaskSettings default_market_task_settings();

// App id to the app's latest record.
using MarketTaskMap = std::unordered_map<std::string, MarketTaskStatus>;

// One shared handle: copies (the ones workers keep) use the same map and
// lock.
class MarketManager {
 public:
  // default_market_task_settings().
  MarketManager();
  explicit MarketManager(MarketTaskSettings settings);

  // The three start requests. `profiles` writes the app's managed profile at
  // the end of an install or update (none: no profile line). Errors:
  // "unknown market app: <id>", "market task lock poisoned", the event
  // sink's text when the queued record cannot be sent (no worker starts),
  // and the worker-start failure (the queued record is then replaced by a
  // failed one, so the app is not held busy).
  [[nodiscard]] Result<MarketInstallStartResult> start_install(
      std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
      std::string_view app_id);
  [[nodiscard]] Result<MarketInstallStartResult> start_update(
      std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
      std::string_view app_id);
  [[nodiscard]] Result<MarketInstallStartResult> start_uninstall(std::shared_ptr<EventSink> events,
                                                                 std::string_view app_id);

  // A busy app (its latest phase is active) answers `accepted` false with a
  // copy of that record: nothing is stored, sent or started. Otherwise the
  // "queued" record is stored and sent before the worker starts and before
  // the answer.
  [[nodiscard]] Result<MarketInstallStartResult> start_task(
      std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
      std::string_view app_id, MarketAction action);

  // Stores the record as its app's latest, then sends it (outside the lock);
  // a final record is announced through `task_ended` in between. The record
  // stays stored when the send fails; the sink's text is the error.
  [[nodiscard]] Status publish_task(EventSink& events, MarketTaskStatus record) const;

  // One record per app that had a task since start-up, in no set order;
  // empty when the lock is poisoned.
  std::vector<MarketTaskStatus> tasks() const;

  InstallerOperations& operations() const;
  const MirrorDownloadSettings& download_settings() const;

 private:
  struct Shared;
  friend Status with_task_map(const MarketManager& manager,
                              const std::function<void(MarketTaskMap&)>& use);

  std::shared_ptr<Shared> shared_;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_MARKET_MANAGER_H_
