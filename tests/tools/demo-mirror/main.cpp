// demo-mirror: the mirror that scripts/run starts beside the app, so that
// every card of the market can be installed, launched, configured and
// uninstalled in the throw-away home. It makes the demo bundles, serves them
// on this build's download host at port 9999 under the controlled mirror's
// path, and writes the offline manifest that names them with their digests.
//
//   demo-mirror --manifest-dir DIR [--parent-pid PID]
//
// --manifest-dir  where bundle-manifest.json goes (the app's
//                 TOVIMERA_OFFLINE_BUNDLES_DIR); written once the port is held
// --parent-pid    the process that started this one: the mirror ends with it
// Once it serves, one line goes to standard output: "demo mirror serving
// <base>". When there can be no demo (the download host is not a loopback
// address, or the port is taken) it says why on standard error and exits
// with status 3. It serves until SIGINT or SIGTERM.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "build_settings.h"
#include "demo-mirror/demo_bundles.h"
#include "demo-mirror/demo_mirror_server.h"
#include "market/controlled_mirror.h"

namespace {

constexpr uint16_t kMirrorPort = 9999;
constexpr int kNoDemo = 3;

int usage(const std::string& problem) {
  std::cerr << "demo-mirror: " << problem << "\n"
            << "usage: demo-mirror --manifest-dir DIR [--parent-pid PID]\n";
  return 2;
}

int no_demo(const std::string& reason) {
  std::cerr << "demo-mirror: no demo mirror: " << reason << "\n";
  return kNoDemo;
}

int failed(const std::string& reason) {
  std::cerr << "demo-mirror: " << reason << "\n";
  return 1;
}

// A mirror left behind by a parent killed outright would hold the port.
bool end_with_parent(pid_t parent) {
  return ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == parent;
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest_dir;
  pid_t parent = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return usage("missing value for " + option);
    const std::string value = argv[++i];
    if (option == "--manifest-dir") {
      manifest_dir = value;
    } else if (option == "--parent-pid") {
      char* end = nullptr;
      parent = static_cast<pid_t>(std::strtol(value.c_str(), &end, 10));
      if (*end != '\0' || parent <= 0) return usage("--parent-pid needs a process id");
    } else {
      return usage("unknown option " + option);
    }
  }
  if (manifest_dir.empty()) return usage("--manifest-dir is required");
  // Whoever started it may stop reading once it serves.
  std::signal(SIGPIPE, SIG_IGN);
  if (parent != 0 && !end_with_parent(parent)) return failed("the parent process has ended");

  const std::string host = tovimera::build_settings::kDownloadHost;
  if (!tovimera::is_loopback_host(host)) {
    return no_demo("this build's download host " + host + " is not a loopback address");
  }
  tovimera::Result<std::vector<tovimera::DemoBundle>> bundles = tovimera::demo_bundles();
  if (!bundles) return failed(bundles.error());
  tovimera::DemoMirrorServer server(*bundles);
  if (tovimera::Result<uint16_t> bound = server.bind(host, kMirrorPort); !bound) {
    return no_demo(bound.error());
  }
  if (tovimera::Status written = tovimera::write_demo_bundle_manifest(manifest_dir, *bundles);
      !written) {
    return failed("cannot write the offline manifest: " + written.error());
  }
  std::cout << "demo mirror serving " << tovimera::controlled_mirror_base_url() << std::endl;
  server.serve();
  return 0;
}
