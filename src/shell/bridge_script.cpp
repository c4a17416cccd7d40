/*
 * Supplies the page-side script that gives packaged pages window.__TOVIMERA__, and the script that
 * delivers one event to it. invoke posts the arguments plus cmd as JSON text to the "tovimera"
 * handler, and open posts the address to "tovimeraOpen". listen adds a wrapped handler to a set
 * kept per event name. The native side later runs event_delivery_script, whose __deliver call
 * reaches every listener for that event.
 */
#include "shell/bridge_script.h"

namespace tovimera {

// The script does nothing off the tovimera: scheme or when the interface already exists. The
// object is frozen and defined as non-writable and non-configurable, and __deliver is a
// non-enumerable property of event. listen wraps each handler, so the same function added twice
// gets two entries, and its unlisten removes only its own entry. deliver copies the set before
// calling, so unlistening during delivery does not disturb the loop, and a throwing listener is
// logged without stopping the rest.
std::string_view bridge_user_script() {
  // Requests go out and answers come back as JSON text, {ok, value} or
  // {ok, error}; the promise resolves with the value or rejects with the
  // plain error text, as the page expects.
  static constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (window.location.protocol !== "tovimera:" || window.__TOVIMERA__) return;
  var handlers = window.webkit.messageHandlers;
  var listeners = new Map();

  function post(handler, message) {
    return handlers[handler].postMessage(message).then(function (text) {
      var answer = JSON.parse(text);
      if (answer && answer.ok === true) return answer.value;
      return Promise.reject(answer && typeof answer.error === "string" ? answer.error : "invalid answer");
    }, function (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    });
  }

  function invoke(cmd, args) {
    return post("tovimera", JSON.stringify(Object.assign({}, args, { cmd: String(cmd) })));
  }

  function listen(event, handler) {
    var entries = listeners.get(event);
    if (!entries) { entries = new Set(); listeners.set(event, entries); }
    var entry = function (message) { handler(message); };
    entries.add(entry);
    return Promise.resolve(function unlisten() { entries.delete(entry); });
  }

  function deliver(event, payload) {
    var entries = listeners.get(event);
    if (!entries) return;
    Array.from(entries).forEach(function (entry) {
      try { entry({ event: event, payload: payload }); } catch (error) { console.error(error); }
    });
  }

  function open(url) { return post("tovimeraOpen", String(url)); }

  var core = Object.freeze({ invoke: invoke });
  var eventApi = { listen: listen };
  Object.defineProperty(eventApi, "__deliver", { value: deliver });
  Object.freeze(eventApi);
  Object.defineProperty(window, "__TOVIMERA__", {
    value: Object.freeze({ core: core, invoke: invoke, event: eventApi, shell: Object.freeze({ open: open }) }),
    enumerable: false, writable: false, configurable: false
  });
})();
)JS";
  // The view points at static storage, so it stays valid for every caller.
  return kScript;
}

// Both values are dumped as compact JSON, with invalid UTF-8 replaced instead of throwing. For
// example, event "x" with payload {"a":1} gives window.__TOVIMERA__ &&
// window.__TOVIMERA__.event.__deliver("x", {"a":1}); which does nothing on a page without the
// interface.
std::string event_delivery_script(std::string_view event, const Json& payload) {
  constexpr auto kReplace = Json::error_handler_t::replace;
  return "window.__TOVIMERA__ && window.__TOVIMERA__.event.__deliver(" +
         Json(std::string(event)).dump(-1, ' ', false, kReplace) + ", " +
         payload.dump(-1, ' ', false, kReplace) + ");";
}

}  // namespace tovimera
