// Finding Dravik, OpenClaw Desktop and the Hermes Agent shim where they are
// installed, by whatever means: the first candidate (see app_candidates.h)
// that is a regular file is the installed program. Inspection uses it to
// report an app installed without a bundle; deployment uses it to learn the
// program's path and command after an installer ran. Codex and Claude Code
// are found by other means.
#ifndef TOVIMERA_MARKET_INSTALLED_APP_H_
#define TOVIMERA_MARKET_INSTALLED_APP_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "market/bundle_spec.h"
#include "market/bundle_status.h"

namespace tovimera {

// The command that starts a program: the path as text, alone.
std::vector<std::string> command_for_executable(const std::filesystem::path& path);

// The app found installed: installed, deployed and launch-ready, but neither
// prepared nor verified (no bundle was involved); nothing when no candidate
// exists. The ManagedBundleSpec's own fields are copied, never tested.
std::optional<ManagedAppBundleStatus> installed_dravik_app_status(const ManagedBundleSpec& spec);
std::optional<ManagedAppBundleStatus> installed_openclaw_app_status(const ManagedBundleSpec& spec);
std::optional<ManagedAppBundleStatus> installed_hermes_shim_status(const ManagedBundleSpec& spec);

// A program found after deployment, with its launch command.
struct DeployedApp {
  std::filesystem::path path;
  std::vector<std::string> command;
};

// Nothing for a status of another app. A status of its own app must be
// installed and verified, else "<app> ... must be verified before deployment
// detection". Then the first existing candidate; when there is none, nothing,
// or with `report_missing` the app's miss text listing the first candidates
// tried after "Checked: ", joined by "; ".
[[nodiscard]] Result<std::optional<DeployedApp>> detect_deployed_dravik_app(
    const ManagedAppBundleStatus& status, bool report_missing);
[[nodiscard]] Result<std::optional<DeployedApp>> detect_deployed_openclaw_app(
    const ManagedAppBundleStatus& status, bool report_missing);
[[nodiscard]] Result<std::optional<DeployedApp>> detect_deployed_hermes_shim(
    const ManagedAppBundleStatus& status, bool report_missing);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_INSTALLED_APP_H_
