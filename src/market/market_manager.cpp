/*
 * Keeps each market app's latest task record and runs install, update and uninstall tasks on
 * detached worker threads. A start request checks the shared task map under the lock and answers
 * busy if the app's task is still active. Otherwise it stores and sends a "queued" record, then
 * hands a MarketTask to the worker starter. Each worker runs the pipeline, and any error it ends
 * with is published as a final "failed" record. Every record passes through publish_task, which
 * stores it under the lock, calls `task_ended` for a final phase, and then emits the event outside
 * the lock.
 */
#include "market/market_manager.h"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "common/poisonable_mutex.h"
#include "market/market_manager_internal.h"
#include "market/market_task_apps.h"
#include "market/market_task_pipeline.h"
#include "platform/linux_installer_operations.h"

namespace tovimera {

// One instance is shared by a manager and all its copies through `shared_`. `settings` is const,
// so workers read the operations and download settings without the lock. Only `tasks` needs
// `lock`.
struct MarketManager::Shared {
  explicit Shared(MarketTaskSettings task_settings) : settings(std::move(task_settings)) {}

  const MarketTaskSettings settings;
  mutable PoisonableMutex lock;
  MarketTaskMap tasks;
};

namespace {

// The empty string after the switch covers an action value outside the three enumerators.
std::string queued_message(MarketAction action) {
  switch (action) {
    case MarketAction::kInstall:
      return "已加入后台安装队列";
    case MarketAction::kUpdate:
      return "已加入后台更新队列";
    case MarketAction::kUninstall:
      return "已加入后台卸载队列";
  }
  return "";
}

// The final record of a task that ended with `error`. A failed publish is
// passed over: the record is stored all the same unless the lock is
// poisoned, and nothing else can be told.
void publish_failed(const MarketManager& manager, EventSink& events, const std::string& app_id,
                    MarketAction action, const std::string& error) {
  // A failed record always has progress 100. Its message is the action label followed by the
  // error, and the raw error is also kept in `error`.
  MarketTaskStatus record =
      market_task_record(app_id, action, market_app_display_name(app_id), "failed", 100,
                         std::string(market_action_label(action)) + "任务失败：" + error);
  record.error = error;
  (void)manager.publish_task(events, std::move(record));
}

// The pipeline, with a fault it did not expect ending the task like an
// error instead of the process.
Status run_guarded(const MarketTask& task) {
  // Catching everything matters here: an exception escaping a detached thread's function would
  // call std::terminate and end the whole process.
  try {
    return run_market_task(task);
  } catch (const std::exception& fault) {
    return Error{fault.what()};
  } catch (...) {
    return Error{"market task stopped by an unknown fault"};
  }
}

// A successful outcome publishes nothing here. Only an error becomes the task's final record.
void market_task_thread_main(const MarketTask& task) {
  Status outcome = run_guarded(task);
  if (!outcome)
    publish_failed(task.manager, *task.events, task.app_id, task.action, outcome.error());
}

}  // namespace

// std::thread's constructor throws std::system_error when no thread can be started. That is turned
// into an error text. The detached thread is never joined and owns whatever `body` captured.
Status start_detached_worker(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return ok_status();
  } catch (const std::system_error& refused) {
    return Error{std::string("failed to start market task worker: ") + refused.what()};
  }
}

Status with_task_map(const MarketManager& manager, const std::function<void(MarketTaskMap&)>& use) {
  // A poisoned lock yields the error here, so `use` never runs.
  Result<PoisonableMutex::Guard> guard = manager.shared_->lock.lock(kMarketTaskLockPoisoned);
  if (!guard) return std::move(guard).take_error();
  use(manager.shared_->tasks);
  return ok_status();
}

MarketTaskSettings default_market_task_settings() {
  // The one operations object is shared by every worker. The download settings are
  // default-constructed.
  return MarketTaskSettings{std::make_shared<LinuxInstallerOperations>(), {}};
}

MarketManager::MarketManager() : MarketManager(default_market_task_settings()) {}

MarketManager::MarketManager(MarketTaskSettings settings)
    : shared_(std::make_shared<Shared>(std::move(settings))) {}

Result<MarketInstallStartResult> MarketManager::start_install(
    std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
    std::string_view app_id) {
  return start_task(std::move(events), std::move(profiles), app_id, MarketAction::kInstall);
}

Result<MarketInstallStartResult> MarketManager::start_update(
    std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
    std::string_view app_id) {
  return start_task(std::move(events), std::move(profiles), app_id, MarketAction::kUpdate);
}

Result<MarketInstallStartResult> MarketManager::start_uninstall(std::shared_ptr<EventSink> events,
                                                                std::string_view app_id) {
  return start_task(std::move(events), nullptr, app_id, MarketAction::kUninstall);
}

Result<MarketInstallStartResult> MarketManager::start_task(
    std::shared_ptr<EventSink> events, std::shared_ptr<MarketProfileRefresher> profiles,
    std::string_view app_id, MarketAction action) {
  // Rejects unknown apps before the lock is taken.
  Result<std::string> id = market_task_app_id(app_id);
  if (!id) return std::move(id).take_error();

  std::optional<MarketTaskStatus> busy;
  Status looked_up = with_task_map(*this, [&](MarketTaskMap& tasks) {
    auto found = tasks.find(*id);
    // Only an active phase blocks a new task. A finished or failed record is simply overwritten by
    // the new queued one.
    if (found != tasks.end() && is_active_task_phase(found->second.phase)) busy = found->second;
  });
  if (!looked_up) return std::move(looked_up).take_error();
  if (busy) return MarketInstallStartResult{false, std::move(*busy)};

  // Built between the two holds of the lock: commands run one at a time, so
  // no other start request for this app can come in between.
  MarketTaskStatus queued = market_task_record(*id, action, market_app_display_name(*id), "queued",
                                               0, queued_message(action));
  if (Status published = publish_task(*events, queued); !published) {
    return std::move(published).take_error();
  }

  // The task holds a copy of the manager, and so the same Shared, so the map and settings stay
  // alive while the worker runs. An uninstall gets no profile refresher.
  auto task = std::make_shared<MarketTask>(
      MarketTask{events, *this, action == MarketAction::kUninstall ? nullptr : std::move(profiles),
                 *id, action});
  // The lambda captures the shared_ptr, keeping the task alive for the whole life of the detached
  // thread.
  Status started = shared_->settings.start_worker([task] { market_task_thread_main(*task); });
  if (!started) {
    // No worker will ever follow the queued record: without this the app
    // would answer busy until the process ends.
    publish_failed(*this, *events, *id, action, started.error());
    return std::move(started).take_error();
  }
  return MarketInstallStartResult{true, std::move(queued)};
}

Status MarketManager::publish_task(EventSink& events, MarketTaskStatus record) const {
  Status stored = with_task_map(
      *this, [&](MarketTaskMap& tasks) { tasks.insert_or_assign(record.app_id, record); });
  if (!stored) return stored;
  // By this point the lock has been released, because with_task_map has returned. So `task_ended`
  // runs unlocked, after the store and before the event.
  if (!is_active_task_phase(record.phase) && shared_->settings.task_ended) {
    shared_->settings.task_ended();
  }
  // A failed emit returns the sink's error, but the record stays stored, so `tasks()` still
  // reports it.
  return events.emit(kMarketTaskEvent, record.to_json());
}

std::vector<MarketTaskStatus> MarketManager::tasks() const {
  std::vector<MarketTaskStatus> records;
  Status copied = with_task_map(*this, [&](MarketTaskMap& tasks) {
    records.reserve(tasks.size());
    for (const auto& [app_id, record] : tasks) records.push_back(record);
  });
  // A poisoned lock gives an empty list, which looks the same as having no tasks.
  if (!copied) return {};
  return records;
}

InstallerOperations& MarketManager::operations() const { return *shared_->settings.operations; }

const MirrorDownloadSettings& MarketManager::download_settings() const {
  return shared_->settings.download;
}

}  // namespace tovimera
