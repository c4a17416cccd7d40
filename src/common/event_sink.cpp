/*
 * Queues events under one mutex. emit appends and wakes the receiver only when the queue goes from
 * empty to one event. take_pending moves everything out, and close empties the queue and drops the
 * wake callback.
 */
#include "common/event_sink.h"

#include <utility>

namespace tovimera {

EventSink::EventSink(Wake wake) : wake_(std::move(wake)) {}

Status EventSink::emit(std::string_view event, Json payload) {
  std::lock_guard lock(mutex_);
  if (closed_) return Error{std::string(kEventSinkClosedText)};
  pending_.push_back(AppEvent{std::string(event), std::move(payload)});
  // While events are waiting a drain is already due, so only the first one wakes the receiver.
  if (pending_.size() == 1 && wake_) wake_();
  return ok_status();
}

std::vector<AppEvent> EventSink::take_pending() {
  std::lock_guard lock(mutex_);
  std::vector<AppEvent> events(std::make_move_iterator(pending_.begin()),
                               std::make_move_iterator(pending_.end()));
  pending_.clear();
  return events;
}

void EventSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
  wake_ = nullptr;
}

bool EventSink::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tovimera
