// One app bundle as inspected on this PC: where it is, what was verified and
// the command that starts it. Built by the market's bundle code, read by the
// orchestrator, shown on the page.
#ifndef TOVIMERA_MARKET_BUNDLE_STATUS_H_
#define TOVIMERA_MARKET_BUNDLE_STATUS_H_

#include <string>

#include "common/executable_record.h"
#include "common/json_record.h"

namespace tovimera {

// The executable's fields come from ExecutableRecord; in JSON the bundle's
// own stage flags stand between its origin and its outcome.
struct ManagedAppBundleStatus : ExecutableRecord {
  std::string app_id;
  std::string display_name;
  // "executable", "installer" or "archive_installer".
  std::string bundle_kind;
  bool required = false;
  bool enabled = false;
  bool prepared = false;
  bool deployed = false;
  bool launch_ready = false;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_STATUS_H_
