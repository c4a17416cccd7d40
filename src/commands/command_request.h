// What the window shell hands to the command handler: one page request, the
// running application behind it, and the handler's shape. Kept free of GTK so
// the handler and everything it calls is plain code.
#ifndef TOVIMERA_COMMANDS_COMMAND_REQUEST_H_
#define TOVIMERA_COMMANDS_COMMAND_REQUEST_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "account/portal_window_host.h"
#include "commands/app_state.h"
#include "commands/request_args.h"
#include "common/event_sink.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// One page call: the command name and its named arguments (camel-case keys),
// with the label of the window that sent it.
struct CommandRequest {
  std::string name;
  RequestArgs args;
  std::string window_label;
};

// The running application as commands see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The state objects built at start-up.
  virtual AppState& state() = 0;

  // Where events to every packaged page go (never to a portal page). A
  // worker thread keeps this, not the handle: it may outlive the shell.
  virtual std::shared_ptr<EventSink> event_sink() = 0;

  // The shell's windows that the enterprise portal opens, finds and closes.
  // An application without a window shell (a command-line tool) has none
  // and can make none.
  virtual PortalWindowHost& portal_window_host();

  // Sends `event` with `payload` to every packaged page. Safe from any
  // thread; events arrive in the order sent. Fails once the shell is closing.
  [[nodiscard]] Status emit_all(std::string_view event, Json payload) {
    return event_sink()->emit(event, std::move(payload));
  }
};

// The portal windows of an application without a window shell: none
// exists, and every create or close is refused with the portal's own codes.
class NoPortalWindows final : public PortalWindowHost {
 public:
  bool window_exists(const std::string&) override { return false; }
  void focus_window(const std::string&) override {}
  Result<std::filesystem::path> webview_data_dir(const std::string&) override {
    return Error{kWebviewCreateFailed};
  }
  Status create_window(const std::string&, const std::string&, const std::string&,
                       const std::filesystem::path&) override {
    return Error{kWebviewCreateFailed};
  }
  Status close_window(const std::string&) override { return Error{kWindowNotFound}; }
};

// Runs one request to completion on the main thread. The value resolves the
// page's call; the error text rejects it unchanged.
using InvokeHandler = std::function<Result<Json>(const CommandRequest&, AppHandle&)>;

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_REQUEST_H_
