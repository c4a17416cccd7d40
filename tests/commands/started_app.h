// The application as start-up builds its state, without a window shell:
// the commands run against the real state objects in the sandbox home.
#ifndef TOVIMERA_TESTS_COMMANDS_STARTED_APP_H_
#define TOVIMERA_TESTS_COMMANDS_STARTED_APP_H_

#include <memory>

#include "commands/command_request.h"
#include "startup/app_state_builder.h"

namespace tovimera::testing {

class StartedApp : public AppHandle {
 public:
  AppState& state() override { return *state_; }
  std::shared_ptr<EventSink> event_sink() override { return events_; }

 private:
  std::unique_ptr<AppState> state_ = build_app_state();
  std::shared_ptr<EventSink> events_ = std::make_shared<EventSink>(nullptr);
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_COMMANDS_STARTED_APP_H_
