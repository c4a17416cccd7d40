// What the window shell hands to the command handler: one page request, the
// running application behind it, and the handler's shape. Kept free of GTK so
// the handler and everything it calls is plain code.
#ifndef TOVIMERA_COMMANDS_COMMAND_REQUEST_H_
#define TOVIMERA_COMMANDS_COMMAND_REQUEST_H_

#include <functional>
#include <string>
#include <string_view>

#include "commands/state_registry.h"
#include "common/json_record.h"
#include "common/result.h"

namespace tovimera {

// One page call: the command name and its named arguments (camel-case keys),
// with the label of the window that sent it.
struct CommandRequest {
  std::string name;
  Json args = Json::object();
  std::string window_label;
};

// The running application as commands see it.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The state objects registered at start-up.
  virtual StateRegistry& states() = 0;

  // Sends `event` with `payload` to every window whose page is packaged (never
  // to a portal page). Safe from any thread; events arrive in the order sent.
  virtual void emit_all(std::string_view event, const Json& payload) = 0;
};

// Runs one request to completion on the main thread. The value resolves the
// page's call; the error text rejects it unchanged.
using InvokeHandler = std::function<Result<Json>(const CommandRequest&, AppHandle&)>;

// Events of the running application that start-up's callback sees.
struct RunEvent {
  enum class Kind { kWindowCloseRequested };
  Kind kind;
  std::string window_label;
};

using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

}  // namespace tovimera

#endif  // TOVIMERA_COMMANDS_COMMAND_REQUEST_H_
