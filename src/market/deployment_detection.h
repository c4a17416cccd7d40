// What inspection and deployment both do once a verified bundle is in place:
// look for the app itself (the Codex Store app, the Dravik or OpenClaw
// program, the Hermes Agent shim) and, when it is there, make the status
// start it. Each finding adds one piece to the status's message.
#ifndef TOVIMERA_MARKET_DEPLOYMENT_DETECTION_H_
#define TOVIMERA_MARKET_DEPLOYMENT_DETECTION_H_

#include <string_view>

#include "common/result.h"
#include "market/bundle_status.h"
#include "market/installed_app.h"
#include "platform/installer_operations.h"

namespace tovimera {

// Appends "; " and `piece` to the message, even when the message is empty.
void append_message_piece(ManagedAppBundleStatus& status, std::string_view piece);

// The status launches the installed Codex Store app: its launch command,
// deployed and launch-ready, with `piece` appended. False, and the status
// untouched, when no launch command can be built.
bool adopt_codex_launch(ManagedAppBundleStatus& status, std::string_view piece);

// adopt_codex_launch when the Codex Store app is present, with "detected
// installed Codex Store app"; false when it is absent or cannot be launched.
bool adopt_codex_store_app(InstallerOperations& operations, ManagedAppBundleStatus& status);

// Writes the Claude Code shim for a verified bundle; the status then runs
// the shim alone (run arguments dropped), deployed and launch-ready, with
// "Claude Code managed shim is ready at <shim>" appended, and for each shim
// place left to the user's own file "left <place> in place: it is the user's
// own file, not a TOVIMERA shim". False, and the status untouched, when the
// bundle is not both installed and verified. The shim's error is the error.
[[nodiscard]] Result<bool> adopt_claude_code_shim(InstallerOperations& operations,
                                                  ManagedAppBundleStatus& status);

// How one app that an installer puts in place is found afterwards.
struct DeployedAppProbe {
  Result<std::optional<DeployedApp>> (*detect)(const ManagedAppBundleStatus& status,
                                               bool report_missing);
  // Followed by the program's path.
  std::string_view found_prefix;
  std::string_view skipped_text;
};

// The probe of "dravik", "openclaw" or "hermes_agent"; nothing for others.
const DeployedAppProbe* deployed_app_probe(std::string_view app_id);

// Runs the probe. A program found makes the status start it (path, command,
// deployed, launch-ready) and appends the found text with its path; the
// answer says whether one was found. The detection's error is the error.
[[nodiscard]] Result<bool> adopt_deployed_app(const DeployedAppProbe& probe,
                                              ManagedAppBundleStatus& status,
                                              bool report_missing);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_DEPLOYMENT_DETECTION_H_
