// fake-account-server: the fake account service as a program of its own, for
// page and end-to-end tests. It listens on 127.0.0.1 only.
//
//   fake-account-server [--port N] [--script FILE] [--port-file FILE] [--log FILE]
//
// --port       the port to listen on; 0 (the default) picks a free one
// --script     a JSON object keyed by endpoint with replies to use instead of
//              the usual ones: {"login": {"status": 500, "body": "down"}}
// --port-file  written with the port once the service listens
// --log        every request appended as one JSON line: endpoint, path,
//              authorization, body
// The base address goes to standard output once the service listens. The
// program runs until SIGINT or SIGTERM.
#include <signal.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-account-server/fake_account_service.h"

namespace {

int usage(const char* problem) {
  std::cerr << "fake-account-server: " << problem << "\n"
            << "usage: fake-account-server [--port N] [--script FILE] [--port-file FILE] "
               "[--log FILE]\n";
  return 2;
}

bool read_whole(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *content = text.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0;
  std::string script_path, port_file, log_path;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage(("missing value for " + option).c_str());
    const std::string value = argv[++i];
    if (option == "--port") {
      char* end = nullptr;
      port = std::strtoul(value.c_str(), &end, 10);
      if (*end != '\0' || port > 65535) return usage("--port needs a number from 0 to 65535");
    } else if (option == "--script") {
      script_path = value;
    } else if (option == "--port-file") {
      port_file = value;
    } else if (option == "--log") {
      log_path = value;
    } else {
      return usage(("unknown option " + option).c_str());
    }
  }

  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tovimera::testing::FakeAccountService service(static_cast<uint16_t>(port));
  if (!script_path.empty()) {
    std::string script;
    if (!read_whole(script_path, &script)) return usage(("cannot read " + script_path).c_str());
    if (const std::string problem = service.load_script(script); !problem.empty()) {
      return usage(problem.c_str());
    }
  }
  if (!log_path.empty()) {
    service.on_request([log_path](const tovimera::testing::RecordedRequest& request) {
      std::ofstream log(log_path, std::ios::app);
      log << nlohmann::ordered_json{{"endpoint", request.endpoint},
                                    {"path", request.path},
                                    {"authorization", request.authorization},
                                    {"body", request.body}}
                 .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
          << "\n";
    });
  }
  if (!port_file.empty()) {
    // Written whole under another name first, so a reader never sees half.
    const std::string partial = port_file + ".partial";
    std::ofstream(partial) << service.port() << "\n";
    std::rename(partial.c_str(), port_file.c_str());
  }
  std::cout << service.base_url() << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  return 0;
}
