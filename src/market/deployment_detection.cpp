/*
 * Turns a finding that an app is in place into a launchable status. Each adopt_ function sets the
 * command, marks the status deployed and launch-ready and adds one message piece; when nothing is
 * found, it leaves the status alone. Apps placed by an installer are looked up by id in a fixed
 * probe table, and the entry's detect function does the search. Codex and the Claude Code shim
 * have their own adopt_ functions.
 */
#include "market/deployment_detection.h"

#include <array>
#include <string>

#include "common/paths.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"

namespace tovimera {
namespace {

struct NamedProbe {
  std::string_view app_id;
  DeployedAppProbe probe;
};

// Each entry pairs an app id with its detect function, the text placed before a found path, and a
// text for when detection is skipped.
const std::array<NamedProbe, 3> kProbes = {{
    {"openclaw",
     {detect_deployed_openclaw_app, "detected deployed OpenClaw app at ",
      "OpenClaw installer prepared; deployed app detection skipped until Windows install"}},
    {"dravik",
     {detect_deployed_dravik_app, "detected deployed Dravik app at ",
      "Dravik installer prepared; deployed app detection skipped until Windows install"}},
    {"hermes_agent",
     {detect_deployed_hermes_shim, "detected deployed Hermes Agent shim at ",
      "Hermes Agent installer prepared; deployed shim detection skipped until Windows install"}},
}};

}  // namespace

void append_message_piece(ManagedAppBundleStatus& status, std::string_view piece) {
  status.message += "; ";
  status.message += piece;
}

bool adopt_codex_launch(ManagedAppBundleStatus& status, std::string_view piece) {
  Result<WindowsCommand> command = codex_launch_command(status);
  // Returning before any field changes keeps a failed build from leaving the status half
  // launchable.
  if (!command) return false;
  status.command = std::move(*command);
  status.deployed = true;
  status.launch_ready = true;
  append_message_piece(status, piece);
  return true;
}

bool adopt_codex_store_app(InstallerOperations& operations, ManagedAppBundleStatus& status) {
  return codex_store_app_present(operations) &&
         adopt_codex_launch(status, "detected installed Codex Store app");
}

Result<bool> adopt_claude_code_shim(InstallerOperations& operations,
                                    ManagedAppBundleStatus& status) {
  std::vector<std::filesystem::path> kept;
  Result<std::optional<std::filesystem::path>> shim =
      install_claude_code_shim(operations, status, &kept);
  if (!shim) return std::move(shim).take_error();
  // An empty answer with no error means no shim was written, and the status stays as it was.
  if (!shim->has_value()) return false;
  const std::string shim_text = path_text(**shim);
  status.command = {shim_text};
  status.deployed = true;
  status.launch_ready = true;
  append_message_piece(status, "Claude Code managed shim is ready at " + shim_text);
  // Each place the shim step left alone, because it held the user's own file, adds its own piece
  // after the ready piece.
  for (const std::filesystem::path& place : kept) {
    append_message_piece(status, users_file_kept_text(place));
  }
  return true;
}

const DeployedAppProbe* deployed_app_probe(std::string_view app_id) {
  for (const NamedProbe& named : kProbes) {
    if (named.app_id == app_id) return &named.probe;
  }
  return nullptr;
}

Result<bool> adopt_deployed_app(const DeployedAppProbe& probe, ManagedAppBundleStatus& status,
                                bool report_missing) {
  Result<std::optional<DeployedApp>> found = probe.detect(status, report_missing);
  if (!found) return std::move(found).take_error();
  if (!found->has_value()) return false;
  DeployedApp& app = **found;
  // The path is stored first so the found piece can read it back after the prefix.
  status.executable_path = path_text(app.path);
  status.command = std::move(app.command);
  status.deployed = true;
  status.launch_ready = true;
  append_message_piece(status, std::string(probe.found_prefix) + *status.executable_path);
  return true;
}

}  // namespace tovimera
