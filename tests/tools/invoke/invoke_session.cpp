#include "tools/invoke/invoke_session.h"

#include <charconv>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "commands/bridge_message.h"
#include "commands/command_table.h"
#include "common/text.h"
#include "market/market_task.h"
#include "startup/app_state_builder.h"

namespace tovimera::invoke {
namespace {

// Requests come as if from the main window.
constexpr char kWindowLabel[] = "main";

bool is_market_start(std::string_view command) {
  return command == "market_start_install" || command == "market_start_update" ||
         command == "market_start_uninstall";
}

// A JSON line that can always be written: text that is not valid UTF-8 is
// replaced rather than refused.
std::string json_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Writes answers and events, and keeps the latest market phase of each app
// from the events it wrote.
class Printer {
 public:
  explicit Printer(std::ostream& out) : out_(out) {}

  void events(const std::vector<AppEvent>& events) {
    for (const AppEvent& event : events) {
      Json line = Json::object();
      line["event"] = event.name;
      line["payload"] = event.payload;
      write(json_line(line));
      note_market_phase(event);
    }
  }

  void answer(const Result<Json>& outcome) { write(encode_bridge_answer(outcome) + "\n"); }

  const std::string* latest_phase(const std::string& app_id) const {
    const auto found = latest_phase_.find(app_id);
    return found == latest_phase_.end() ? nullptr : &found->second;
  }

 private:
  void write(const std::string& line) {
    out_ << line;
    out_.flush();
  }

  void note_market_phase(const AppEvent& event) {
    if (event.name != kMarketTaskEvent || !event.payload.is_object()) return;
    const auto app_id = event.payload.find("app_id");
    const auto phase = event.payload.find("phase");
    if (app_id == event.payload.end() || phase == event.payload.end() || !app_id->is_string() ||
        !phase->is_string()) {
      return;
    }
    latest_phase_[app_id->get<std::string>()] = phase->get<std::string>();
  }

  std::ostream& out_;
  std::map<std::string, std::string> latest_phase_;
};

// The app whose task a start answer names, with the phase it reports.
struct StartedTask {
  std::string app_id;
  std::string phase;
};

std::optional<StartedTask> started_task(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto task = answer.find("task");
  if (task == answer.end() || !task->is_object()) return std::nullopt;
  const auto app_id = task->find("app_id");
  const auto phase = task->find("phase");
  if (app_id == task->end() || phase == task->end() || !app_id->is_string() ||
      !phase->is_string()) {
    return std::nullopt;
  }
  return StartedTask{app_id->get<std::string>(), phase->get<std::string>()};
}

// Prints events until the app's task is final; false when the time ran out.
// Its latest phase is the last one an event showed, else the answer's own
// (an unaccepted start sends no event).
bool wait_for_final_phase(InvokeApp& app, Printer& printer, const StartedTask& task,
                          std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto current_phase = [&] {
    const std::string* seen = printer.latest_phase(task.app_id);
    return seen != nullptr ? *seen : task.phase;
  };
  while (is_active_task_phase(current_phase())) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    printer.events(app.wait_for_events(deadline));
  }
  return true;
}

std::optional<std::chrono::milliseconds> parse_seconds(std::string_view text) {
  uint32_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::seconds(seconds);
}

int usage(std::ostream& err, std::string_view problem) {
  err << "invoke: " << problem << "\n"
      << "usage: invoke [--market-wait-seconds N] < requests.jsonl\n";
  return 2;
}

}  // namespace

InvokeApp::InvokeApp(std::unique_ptr<AppState> state)
    : state_(std::move(state)), events_(std::make_shared<EventSink>([this] {
        // Called under the sink's lock whenever an event arrives while none
        // was waiting.
        std::lock_guard lock(wake_mutex_);
        event_waiting_ = true;
        woken_.notify_all();
      })) {}

// Workers that still hold the sink find it closed instead of reaching a
// session that is gone.
InvokeApp::~InvokeApp() { events_->close(); }

std::vector<AppEvent> InvokeApp::take_events() {
  {
    std::lock_guard lock(wake_mutex_);
    event_waiting_ = false;
  }
  return events_->take_pending();
}

std::vector<AppEvent> InvokeApp::wait_for_events(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock lock(wake_mutex_);
    woken_.wait_until(lock, deadline, [this] { return event_waiting_; });
  }
  return take_events();
}

int run_invoke_session(std::istream& in, std::ostream& out, std::ostream& diagnostics,
                       InvokeApp& app, const InvokeHandler& handler, const InvokeOptions& options) {
  Printer printer(out);
  bool all_ok = true;
  std::string line;
  while (std::getline(in, line)) {
    if (trim_white_space(line).empty()) continue;
    Result<CommandRequest> request = decode_bridge_request(line, kWindowLabel);
    Result<Json> outcome = request ? handler(*request, app) : std::move(request).take_error();
    // What the command sent while it ran goes out before its answer.
    printer.events(app.take_events());
    printer.answer(outcome);
    if (!outcome) {
      all_ok = false;
      continue;
    }
    if (!is_market_start(request->name)) continue;
    const std::optional<StartedTask> task = started_task(*outcome);
    if (task && !wait_for_final_phase(app, printer, *task, options.market_wait)) {
      diagnostics << "invoke: the market task of " << task->app_id
                  << " did not reach a final phase within "
                  << std::chrono::duration<double>(options.market_wait).count() << " s\n";
      all_ok = false;
    }
  }
  printer.events(app.take_events());
  return all_ok ? 0 : 1;
}

int run_invoke_tool(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                    std::ostream& err) {
  InvokeOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option != "--market-wait-seconds")
      return usage(err, "unknown option " + std::string(option));
    if (i + 1 >= argc) return usage(err, "--market-wait-seconds needs a number of seconds");
    const std::optional<std::chrono::milliseconds> wait = parse_seconds(argv[++i]);
    if (!wait) return usage(err, "--market-wait-seconds needs a number of seconds");
    options.market_wait = *wait;
  }
  InvokeApp app(build_app_state());
  return run_invoke_session(in, out, err, app, invoke_handler, options);
}

}  // namespace tovimera::invoke
