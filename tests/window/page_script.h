// Drives a real WebKit view from outside: spins the GTK main loop until a
// condition holds (with a deadline, so a broken page fails instead of
// hanging) and runs page script, awaiting its promise. The window tests and
// the end-to-end program both drive the page this way.
#ifndef TOVIMERA_TESTS_WINDOW_PAGE_SCRIPT_H_
#define TOVIMERA_TESTS_WINDOW_PAGE_SCRIPT_H_

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/result.h"

namespace tovimera::testing {

// How long a wait may last before it counts as a hang. Only a broken page
// or shell comes near it: a loaded machine is slow, never this slow.
inline constexpr std::chrono::seconds kWindowDeadline{60};

// Page script that defines nextTurn(): it resolves after one turn of the
// page's timers, so a navigation the script has just asked for starts (and
// is decided by the host, in order) before the script goes on.
inline constexpr char kNextTurnScript[] =
    "const nextTurn = () => new Promise(resolve => setTimeout(resolve));\n";

// Iterates the main loop until `done` holds; false when the deadline passed.
bool spin_until(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = kWindowDeadline);

// Runs `body` as an async function in the page and gives its result as JSON
// text, or the exception's message as the error.
Result<std::string> run_page_script(WebKitWebView* view, const std::string& body);

// The script's JSON result, or "error: " + its message; for comparisons.
std::string page_script_text(WebKitWebView* view, const std::string& body);

// Loads `uri` (or HTML with a base address) and waits for the load to finish.
bool load_and_wait(WebKitWebView* view, const std::function<void()>& start_load);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_WINDOW_PAGE_SCRIPT_H_
