// The page as a user sees it, driven from outside the view: read an
// element's text, click, type, ask the bridge, and wait until the page shows
// what is expected. Every failure is a text that says what was wanted and
// what the page showed instead.
#ifndef TOVIMERA_TESTS_E2E_PAGE_DRIVER_H_
#define TOVIMERA_TESTS_E2E_PAGE_DRIVER_H_

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "common/json_record.h"
#include "common/result.h"

namespace tovimera::testing {

class PageDriver {
 public:
  explicit PageDriver(WebKitWebView* view) : view_(view) {}

  // The element's text content; an error when no element matches.
  Result<std::string> text(std::string_view selector) const;
  // Whether the element or one of its ancestors is hidden.
  Result<bool> hidden(std::string_view selector) const;
  // Clicks the element as a user would; a disabled one is an error.
  Status click(std::string_view selector) const;
  // Scrolls the page until the element's top is in view.
  Status scroll_to(std::string_view selector) const;
  // Puts `value` into the input and tells the page, as typing does.
  Status type(std::string_view selector, std::string_view value) const;
  // Runs `body` as an async function in the page: its result, or the
  // exception's message as the error.
  Result<Json> evaluate(const std::string& body) const;
  // A command through the page's own bridge object, its answer or error.
  Result<Json> invoke(std::string_view command, const Json& args) const;

  // Waits until the element's text passes `accept`; the error names
  // `wanted` and the last text seen.
  Status wait_for_text(std::string_view selector, const std::function<bool(const std::string&)>& accept,
                       std::string_view wanted, std::chrono::milliseconds timeout) const;
  // The same for one exact text.
  Status wait_for_text(std::string_view selector, std::string_view exact,
                       std::chrono::milliseconds timeout) const;

 private:
  WebKitWebView* view_;
};

// Waits until `done` holds, iterating the main loop; the error is
// "<what> within <N> s".
Status wait_until(const std::function<bool()>& done, std::string_view what,
                  std::chrono::milliseconds timeout);

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_PAGE_DRIVER_H_
