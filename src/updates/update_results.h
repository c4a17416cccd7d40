// The update records sent to the page. Keys are the field names in this
// order; absent optional texts are null and lists are never null.
#ifndef TOVIMERA_UPDATES_UPDATE_RESULTS_H_
#define TOVIMERA_UPDATES_UPDATE_RESULTS_H_

#include <optional>
#include <string>
#include <vector>

#include "common/json_record.h"

namespace tovimera {

// One manifest module as validated: its texts as read, and the local
// artifact that was found and hashed, if any.
struct UpdateModuleResult {
  std::string name;
  std::string version;
  bool required = false;
  std::string url;
  std::optional<std::string> artifact_path;
  bool artifact_verified = false;

  Json to_json() const;
};

// The outcome of validating a manifest; `accepted` exactly when its
// signature verified.
struct UpdateCheckResult {
  bool accepted = false;
  std::string manifest_version;
  std::string released_at;
  std::string rollout_policy;
  std::optional<std::string> min_shell_version;
  bool signature_valid = false;
  std::optional<std::string> signature_error;
  std::optional<std::string> rejection_reason;
  std::vector<UpdateModuleResult> modules;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_RESULTS_H_
