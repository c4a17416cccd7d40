/*
 * Builds each action as a short script text, quoting selectors and values as JSON string literals
 * so any quote or backslash in them stays inside the literal, and runs it through run_page_script,
 * whose answer must parse as JSON. Each element action begins with element_script, which binds e
 * or throws a named error, so a missing element becomes the Result's error. The waiting helpers
 * poll through spin_until and keep the last text or error seen for the failure message.
 */
#include "e2e/page_driver.h"

#include "window/page_script.h"

namespace tovimera::testing {
namespace {

// The element of `selector` in a script, or a thrown error naming it.
std::string element_script(std::string_view selector) {
  const std::string quoted = Json(std::string(selector)).dump();
  return "const e = document.querySelector(" + quoted + ");\n"
         "if (!e) throw new Error('no element matches ' + " + quoted + ");\n";
}

std::string seconds_text(std::chrono::milliseconds timeout) {
  // Truncates to whole seconds: 1500 ms reads "1 s", and anything under a second reads "0 s".
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " s";
}

}  // namespace

Result<Json> PageDriver::evaluate(const std::string& body) const {
  Result<std::string> outcome = run_page_script(view_, body);
  if (!outcome) return std::move(outcome).take_error();
  // Parsing without exceptions gives a discarded value on bad input, which becomes an error
  // carrying the raw answer.
  Json value = Json::parse(*outcome, nullptr, false);
  if (value.is_discarded()) return Error{"the page answered no JSON: " + *outcome};
  return value;
}

Result<std::string> PageDriver::text(std::string_view selector) const {
  Result<Json> value = evaluate(element_script(selector) + "return e.textContent;");
  if (!value) return std::move(value).take_error();
  // A non-string result, such as null, comes back as its JSON text, here "null".
  return value->is_string() ? value->get<std::string>() : value->dump();
}

Result<bool> PageDriver::hidden(std::string_view selector) const {
  // closest() includes the element itself, so an element hidden by any ancestor counts as hidden.
  Result<Json> value = evaluate(element_script(selector) + "return e.closest('[hidden]') !== null;");
  if (!value) return std::move(value).take_error();
  // Any non-boolean answer reads as not hidden.
  return value->is_boolean() && value->get<bool>();
}

Status PageDriver::click(std::string_view selector) const {
  // The disabled check throws before click(), so the step fails at once with the selector named
  // instead of waiting out its budget.
  Result<Json> clicked = evaluate(element_script(selector) +
                                  "if (e.disabled) throw new Error(" + Json(std::string(selector)).dump() +
                                  " + ' is disabled');\ne.click();\nreturn true;");
  if (!clicked) return std::move(clicked).take_error();
  return ok_status();
}

Status PageDriver::scroll_to(std::string_view selector) const {
  Result<Json> scrolled = evaluate(element_script(selector) +
                                   "e.scrollIntoView({ block: 'start' });\nreturn true;");
  if (!scrolled) return std::move(scrolled).take_error();
  return ok_status();
}

Status PageDriver::type(std::string_view selector, std::string_view value) const {
  // Sets the value directly, then fires bubbling input and change events so the page's listeners
  // see it as typed text.
  Result<Json> typed = evaluate(element_script(selector) + "e.focus();\ne.value = " +
                                Json(std::string(value)).dump() +
                                ";\ne.dispatchEvent(new Event('input', { bubbles: true }));\n"
                                "e.dispatchEvent(new Event('change', { bubbles: true }));\nreturn true;");
  if (!typed) return std::move(typed).take_error();
  return ok_status();
}

Result<Json> PageDriver::invoke(std::string_view command, const Json& args) const {
  // The body awaits the bridge's promise, so a rejected command arrives as the script's exception
  // and thus as the error.
  return evaluate("return await window.__TOVIMERA__.invoke(" + Json(std::string(command)).dump() + ", " +
                  args.dump() + ");");
}

Status PageDriver::wait_for_text(std::string_view selector,
                                 const std::function<bool(const std::string&)>& accept,
                                 std::string_view wanted, std::chrono::milliseconds timeout) const {
  // A placeholder, so a timeout before the first poll still gives a readable message.
  std::string seen = "(nothing yet)";
  const bool shown = spin_until(
      [&] {
        Result<std::string> current = text(selector);
        seen = current ? "\"" + *current + "\"" : "error: " + current.error();
        // An element that cannot be read yet counts as not shown, so the wait goes on rather than
        // failing at once.
        return current && accept(*current);
      },
      timeout);
  if (shown) return ok_status();
  return Error{std::string(selector) + " did not show " + std::string(wanted) + " within " +
               seconds_text(timeout) + "; last seen " + seen};
}

Status PageDriver::wait_for_text(std::string_view selector, std::string_view exact,
                                 std::chrono::milliseconds timeout) const {
  // The wanted text is put in quotes for the message.
  return wait_for_text(
      selector, [exact](const std::string& text) { return text == exact; },
      "\"" + std::string(exact) + "\"", timeout);
}

Status wait_until(const std::function<bool()>& done, std::string_view what,
                  std::chrono::milliseconds timeout) {
  // `what` should read as a failing sentence, since only " within N s" is added to it.
  if (spin_until(done, timeout)) return ok_status();
  return Error{std::string(what) + " within " + seconds_text(timeout)};
}

}  // namespace tovimera::testing
