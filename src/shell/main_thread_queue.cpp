#include "shell/main_thread_queue.h"

#include <glib.h>

#include <deque>
#include <mutex>

#include "shell/dispatch_fault.h"

namespace tovimera {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool drain_scheduled = false;  // one idle source at a time keeps the order
};

// Lives for the whole process: worker threads may post until the very end.
Queue& queue() {
  static Queue* const instance = new Queue;
  return *instance;
}

gboolean drain(gpointer) {
  Queue& q = queue();
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.tasks);
    q.drain_scheduled = false;
  }
  for (auto& task : batch) run_guarded(task);
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_to_main(std::function<void()> task) {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  q.tasks.push_back(std::move(task));
  if (!q.drain_scheduled) {
    q.drain_scheduled = true;
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, drain, nullptr, nullptr);
  }
}

}  // namespace tovimera
