// The invoke tool: page commands from a script or a test, run through the
// real command handler against one application state built as the program
// builds it, without windows. Each request is one line of JSON in the page's
// own message shape, so passwords never sit on a command line:
//
//   {"cmd":"check_update_manifest","source":"/srv/release/latest.json"}
//
// Each answer is one line, {"ok":true,"value":...} or {"ok":false,"error":"..."},
// and every event the commands send is a line {"event":"...","payload":...},
// in the order sent: events sent while a command runs come before its answer.
// After an accepted market start the session waits for that app's task to
// reach a final phase before it reads the next request.
#ifndef TOVIMERA_TESTS_TOOLS_INVOKE_INVOKE_SESSION_H_
#define TOVIMERA_TESTS_TOOLS_INVOKE_INVOKE_SESSION_H_

#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

#include "commands/app_state.h"
#include "commands/command_request.h"
#include "common/event_sink.h"

namespace tovimera::invoke {

inline constexpr std::chrono::seconds kDefaultMarketWait{120};

struct InvokeOptions {
  // How long a market task may take to reach its final phase.
  std::chrono::milliseconds market_wait = kDefaultMarketWait;
};

// The application as the tool's commands see it: the state and one event
// sink, drained by the session.
class InvokeApp final : public AppHandle {
 public:
  explicit InvokeApp(std::unique_ptr<AppState> state);
  ~InvokeApp() override;
  InvokeApp(const InvokeApp&) = delete;
  InvokeApp& operator=(const InvokeApp&) = delete;

  AppState& state() override { return *state_; }
  std::shared_ptr<EventSink> event_sink() override { return events_; }

  // The events waiting now, oldest first; none when nothing was sent.
  std::vector<AppEvent> take_events();
  // Waits until an event is waiting or `deadline` passes, then takes them.
  std::vector<AppEvent> wait_for_events(std::chrono::steady_clock::time_point deadline);

 private:
  std::unique_ptr<AppState> state_;
  std::mutex wake_mutex_;
  std::condition_variable woken_;
  bool event_waiting_ = false;
  std::shared_ptr<EventSink> events_;
};

// Answers every request line of `in` until its end through `handler`
// (blank lines are skipped) and writes the answer and event lines to `out`;
// `diagnostics` says which market task did not finish in time. Returns 0
// when every request was answered ok and every market task it started
// finished in time, else 1.
int run_invoke_session(std::istream& in, std::ostream& out, std::ostream& diagnostics,
                       InvokeApp& app, const InvokeHandler& handler, const InvokeOptions& options);

// The program: reads its options, builds the state as start-up does and runs
// the session with the real command handler. Exit status 2 for a usage error.
int run_invoke_tool(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                    std::ostream& err);

}  // namespace tovimera::invoke

#endif  // TOVIMERA_TESTS_TOOLS_INVOKE_INVOKE_SESSION_H_
