// Page commands through the invoke tool in this process (so test routes
// to loopback servers hold): the state built as the program builds it, the
// real command table, every answer and event line in the order sent.
#ifndef TOVIMERA_TESTS_COMMANDS_INVOKE_LINES_H_
#define TOVIMERA_TESTS_COMMANDS_INVOKE_LINES_H_

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_record.h"
#include "tools/invoke/invoke_session.h"

namespace tovimera::testing {

struct InvokeRun {
  int status = 0;
  std::vector<Json> lines;
  std::string diagnostics;
};

inline InvokeRun invoke_lines(const std::vector<Json>& requests) {
  std::string input;
  for (const Json& request : requests) input += request.dump() + "\n";
  std::istringstream in(input);
  std::ostringstream out, err;
  const char* const argv[] = {"invoke", "--market-wait-seconds", "60"};
  InvokeRun run;
  run.status = invoke::run_invoke_tool(3, argv, in, out, err);
  run.diagnostics = err.str();
  std::istringstream printed(out.str());
  for (std::string line; std::getline(printed, line);) run.lines.push_back(Json::parse(line));
  return run;
}

// The event lines, one word line each: "<app> <phase>", the progress
// records of one download shown once as "<app> downloading...".
inline std::vector<std::string> events_of(const std::vector<Json>& lines) {
  std::vector<std::string> events;
  for (const Json& line : lines) {
    if (!line.contains("event")) continue;
    const Json& task = line["payload"];
    const bool progress = task["downloaded_bytes"] != 0;
    std::string entry = task["app_id"].get<std::string>() + " " + task["phase"].get<std::string>() +
                        (progress ? "..." : "");
    if (progress && !events.empty() && events.back() == entry) continue;
    events.push_back(std::move(entry));
  }
  return events;
}

// The answer lines: each value, or the error text after "error: ". A
// worker's first events may come before or after the answer of its start:
// the tool prints what was sent by the time the command returned first.
inline std::vector<Json> answers_of(const std::vector<Json>& lines) {
  std::vector<Json> answers;
  for (const Json& line : lines) {
    if (line.contains("event")) continue;
    answers.push_back(line["ok"] == true ? line["value"]
                                         : Json("error: " + line["error"].get<std::string>()));
  }
  return answers;
}

// The payload of the first event in `phase`.
inline Json first_event(const std::vector<Json>& lines, std::string_view phase) {
  for (const Json& line : lines) {
    if (line.contains("event") && line["payload"]["phase"] == phase) return line["payload"];
  }
  ADD_FAILURE() << "no " << phase << " event";
  return Json::object();
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_COMMANDS_INVOKE_LINES_H_
