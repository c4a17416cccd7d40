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

// One module installed by an apply; `backup_path` is the copy of the file it
// replaced, absent when there was none.
struct AppliedModuleResult {
  std::string name;
  std::string version;
  std::string installed_path;
  std::optional<std::string> backup_path;

  Json to_json() const;
};

// An optional module left out of an apply, and why.
struct SkippedModuleResult {
  std::string name;
  std::string reason;

  Json to_json() const;
};

struct ApplyUpdateResult {
  bool accepted = false;
  std::string manifest_version;
  std::string install_dir;
  std::vector<AppliedModuleResult> installed_modules;
  std::vector<SkippedModuleResult> skipped_modules;

  Json to_json() const;
};

// Whether a newer version of the system itself is offered, and where.
struct AppUpdateCheckResult {
  std::string current_version;
  std::string latest_version;
  bool update_available = false;
  bool mandatory = false;
  std::string source;
  std::string released_at;
  std::string rollout_policy;
  std::optional<std::string> min_shell_version;
  bool accepted = false;
  bool signature_valid = false;
  std::optional<std::string> rejection_reason;
  std::optional<std::string> download_url;
  std::vector<UpdateModuleResult> modules;

  Json to_json() const;
};

}  // namespace tovimera

#endif  // TOVIMERA_UPDATES_UPDATE_RESULTS_H_
