// Events on their way from any thread to the window shell. Workers hold the
// sink itself, never the shell: once the shell is closing it closes the sink,
// and every later emit reports that instead of reaching a window that is
// gone. The shell drains the sink on its main loop, oldest event first.
#ifndef TOVIMERA_COMMON_EVENT_SINK_H_
#define TOVIMERA_COMMON_EVENT_SINK_H_

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

struct AppEvent {
  std::string name;
  Json payload;
};

inline constexpr std::string_view kEventSinkClosedText = "event sink closed: the window shell is closing";

class EventSink {
 public:
  // Called on the emitting thread, under the sink's lock, each time an event
  // arrives while none was waiting: the receiver schedules one drain. It
  // must not call back into the sink. Never called once close() returned.
  using Wake = std::function<void()>;

  explicit EventSink(Wake wake);
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  // Queues the event for every window. Safe from any thread; events leave in
  // the order they were emitted. Fails once the sink is closed.
  [[nodiscard]] Status emit(std::string_view event, Json payload);

  // The receiver's side: every waiting event, oldest first.
  std::vector<AppEvent> take_pending();

  // The receiver is going: waiting events are dropped, later emits fail.
  void close();
  bool is_closed() const;

 private:
  mutable std::mutex mutex_;
  Wake wake_;
  std::deque<AppEvent> pending_;
  bool closed_ = false;
};

}  // namespace tovimera

#endif  // TOVIMERA_COMMON_EVENT_SINK_H_
