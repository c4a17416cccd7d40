// One app bundle as inspected on this PC: where it is, what was verified and
// the command that starts it. Built by the market's bundle code, read by the
// orchestrator, shown on the page.
#ifndef TOVIMERA_MARKET_BUNDLE_STATUS_H_
#define TOVIMERA_MARKET_BUNDLE_STATUS_H_

#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

// Paths are held as text (lossily converted), ready for JSON.
struct ManagedAppBundleStatus {
  std::string app_id;
  std::string display_name;
  // "executable", "installer" or "archive_installer".
  std::string bundle_kind;
  bool required = false;
  bool enabled = false;
  std::string version;
  std::string install_dir;
  std::optional<std::string> executable_path;
  std::optional<std::string> source_path;
  std::optional<std::string> expected_sha256;
  std::optional<std::string> actual_sha256;
  bool prepared = false;
  bool deployed = false;
  bool launch_ready = false;
  bool installed = false;
  bool verified = false;
  bool fallback = false;
  // Program first, then its arguments; empty when there is nothing to run.
  std::vector<std::string> command;
  std::string message;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_STATUS_H_
