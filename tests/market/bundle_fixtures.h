// Specs and status read-outs shared by the bundle tests.
#ifndef TOVIMERA_TESTS_MARKET_BUNDLE_FIXTURES_H_
#define TOVIMERA_TESTS_MARKET_BUNDLE_FIXTURES_H_

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "market/bundle_spec.h"
#include "market/bundle_status.h"
#include "support/file_state.h"
#include "support/sandbox.h"

namespace tovimera::testing {

// An enabled optional app of `kind` whose install folder lies in the sandbox;
// no digest, paths or command yet.
inline ManagedBundleSpec sample_spec(BundleKind kind, std::string executable_name) {
  ManagedBundleSpec spec;
  spec.app_id = "dravik";
  spec.display_name = "Dravik";
  spec.bundle_kind = kind;
  spec.enabled = true;
  spec.version = "1.2.3";
  spec.install_dir = sandbox().home() / ".tovimera" / "dravik-bundle";
  spec.executable_name = std::move(executable_name);
  spec.run_args = {"--managed", "--port=1"};
  spec.unavailable_message = "Dravik is not on the mirror yet";
  return spec;
}

// The text with ASCII letters in capitals: a digest as a user may configure it.
inline std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The six flags in the order prepared, deployed, launch_ready, installed,
// verified, fallback, as "1 0 ..." for one-line comparisons.
inline std::string flags_of(const ManagedAppBundleStatus& s) {
  std::string text;
  for (bool flag : {s.prepared, s.deployed, s.launch_ready, s.installed, s.verified, s.fallback}) {
    if (!text.empty()) text += ' ';
    text += flag ? '1' : '0';
  }
  return text;
}

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_MARKET_BUNDLE_FIXTURES_H_
