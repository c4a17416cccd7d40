// invoke: runs page commands, one JSON line each on standard input, through
// the real command handler against the application state the program builds
// (no windows), and prints one JSON line per answer and per event.
//
//   invoke [--market-wait-seconds N] < requests.jsonl
//
// --market-wait-seconds  how long an accepted market start may take to reach
//                        its task's final phase (default 120)
// Exit status: 0 when every command answered ok (and every market task
// finished in time), 1 otherwise, 2 for a usage error. Connections reach
// only 127.0.0.1.
#include <iostream>

#include "startup/app_data_folders.h"
#include "startup/process_end.h"
#include "tools/invoke/invoke_session.h"
#include "tools/invoke/loopback_guard.h"

int main(int argc, char** argv) {
  // Before anything else reads them, and before any thread starts.
  tovimera::provide_app_data_folders();
  tovimera::invoke::reach_only_loopback();
  const int status = tovimera::invoke::run_invoke_tool(argc, argv, std::cin, std::cout, std::cerr);
  std::cout.flush();
  // Market workers may still run: leave as the program does.
  tovimera::end_process(status);
}
