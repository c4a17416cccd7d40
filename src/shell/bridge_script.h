// The page interface injected into packaged pages as `window.__TOVIMERA__`.
#ifndef TOVIMERA_SHELL_BRIDGE_SCRIPT_H_
#define TOVIMERA_SHELL_BRIDGE_SCRIPT_H_

#include <string>
#include <string_view>

#include "common/json_record.h"

namespace tovimera {

// Names of the script message handlers the interface posts to.
inline constexpr char kCommandHandlerName[] = "tovimera";
inline constexpr char kOpenHandlerName[] = "tovimeraOpen";

// The user script: `{ core: { invoke }, invoke, event: { listen }, shell: { open } }`.
std::string_view bridge_user_script();

// A script that hands one event to the page's listeners; both values arrive
// JSON-encoded, never spliced in as code.
std::string event_delivery_script(std::string_view event, const Json& payload);

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_BRIDGE_SCRIPT_H_
