/*
 * Finds three apps by checking their candidate paths. Each app is described by one constant entry
 * holding its id, its candidate list function and its fixed texts. installed_status turns a hit
 * into a full status built from the bundle spec, for an app that is present without a bundle.
 * detect_deployed checks a status after deployment and returns the program and its command, or an
 * error listing the paths tried. Both take the first candidate that first_existing_candidate
 * returns.
 */
#include "market/installed_app.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/paths.h"
#include "market/app_candidates.h"
#include "market/bundle_status_builders.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// What one app's detection says and how far its miss text lists.
struct DetectedApp {
  std::string_view app_id;
  // Called anew whenever a list is needed, so installed_status and miss_error_text each build
  // their own list.
  CandidateList (*candidates)();
  std::string_view installed_message;
  std::string_view precondition_text;
  std::string_view miss_text;
  // The most candidate paths a miss message names: 24 for Dravik and 12 for the other two.
  size_t listed_on_miss;
};

const DetectedApp kDravik = {
    "dravik",
    dravik_app_candidates,
    "detected already installed Dravik app; installer checksum is not required for launch",
    "Dravik package must be verified before deployment detection",
    "Dravik installer executed but no deployed app was detected. Checked: ",
    24,
};

const DetectedApp kOpenClaw = {
    "openclaw",
    openclaw_app_candidates,
    "detected already installed OpenClaw Desktop app; installer checksum is not required for "
    "launch",
    "OpenClaw installer must be verified before deployment detection",
    "OpenClaw installer executed but no OpenClaw Desktop executable was detected. Checked: ",
    12,
};

const DetectedApp kHermesAgent = {
    "hermes_agent",
    hermes_agent_shim_candidates,
    "detected already installed Hermes Agent managed shim; package checksum is not required for "
    "launch",
    "Hermes Agent package must be verified before deployment detection",
    "Hermes Agent installer executed but no managed shim was detected. Checked: ",
    12,
};

std::optional<ManagedAppBundleStatus> installed_status(const DetectedApp& app,
                                                       const ManagedBundleSpec& spec) {
  std::optional<fs::path> found = first_existing_candidate(app.candidates());
  if (!found) return std::nullopt;
  ManagedAppBundleStatus status = bundle_status_from_spec(spec);
  status.enabled = true;
  status.executable_path = path_text(*found);
  // The source path records the spec's download URL. Verified is not set here, while installed,
  // deployed and launch-ready are.
  status.source_path = spec.download_url;
  status.deployed = true;
  status.launch_ready = true;
  status.installed = true;
  status.command = command_for_executable(*found);
  status.message = std::string(app.installed_message);
  return status;
}

std::string miss_error_text(const DetectedApp& app) {
  const CandidateList tried = app.candidates();
  std::string text(app.miss_text);
  // With 30 Dravik candidates, the message names the first 24; with 3 candidates it names all
  // three, as "a; b; c".
  const size_t listed = std::min(tried.size(), app.listed_on_miss);
  for (size_t i = 0; i < listed; ++i) {
    if (i > 0) text += "; ";
    text += path_text(tried[i]);
  }
  return text;
}

Result<std::optional<DeployedApp>> detect_deployed(const DetectedApp& app,
                                                   const ManagedAppBundleStatus& status,
                                                   bool report_missing) {
  // A status of another app is not an error but an empty answer, so a caller can run a probe over
  // any status.
  if (status.app_id != app.app_id) return std::optional<DeployedApp>();
  if (!status.installed || !status.verified) {
    // This check comes before any path is looked at, so an unverified bundle is refused even when
    // the program exists.
    return Error{ErrorCode::kRefused, std::string(app.precondition_text)};
  }
  if (std::optional<fs::path> found = first_existing_candidate(app.candidates())) {
    // The command is built from the path before the path is moved into the result.
    std::vector<std::string> command = command_for_executable(*found);
    return std::optional<DeployedApp>(DeployedApp{std::move(*found), std::move(command)});
  }
  // Without report_missing, a miss is a plain empty answer; with it, the miss is a kNotFound error
  // naming the paths tried.
  if (!report_missing) return std::optional<DeployedApp>();
  return Error{ErrorCode::kNotFound, miss_error_text(app)};
}

}  // namespace

std::vector<std::string> command_for_executable(const fs::path& path) {
  return {path_text(path)};
}

std::optional<ManagedAppBundleStatus> installed_dravik_app_status(const ManagedBundleSpec& spec) {
  return installed_status(kDravik, spec);
}

std::optional<ManagedAppBundleStatus> installed_openclaw_app_status(const ManagedBundleSpec& spec) {
  return installed_status(kOpenClaw, spec);
}

std::optional<ManagedAppBundleStatus> installed_hermes_shim_status(const ManagedBundleSpec& spec) {
  return installed_status(kHermesAgent, spec);
}

Result<std::optional<DeployedApp>> detect_deployed_dravik_app(const ManagedAppBundleStatus& status,
                                                              bool report_missing) {
  return detect_deployed(kDravik, status, report_missing);
}

Result<std::optional<DeployedApp>> detect_deployed_openclaw_app(
    const ManagedAppBundleStatus& status, bool report_missing) {
  return detect_deployed(kOpenClaw, status, report_missing);
}

Result<std::optional<DeployedApp>> detect_deployed_hermes_shim(const ManagedAppBundleStatus& status,
                                                               bool report_missing) {
  return detect_deployed(kHermesAgent, status, report_missing);
}

}  // namespace tovimera
