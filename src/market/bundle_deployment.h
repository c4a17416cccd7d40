// Deployment: the verified bundle's installer is run to its end (the Codex
// Store package script, the Hermes Agent archive script, or a setup
// program), its output kept in the market log folder, and the installed app
// looked for afterwards so the status can start it. Claude Code is not
// installed: its command shim is written instead. Runs on the caller's
// thread and waits for the installer without a time limit.
#ifndef TOVIMERA_MARKET_BUNDLE_DEPLOYMENT_H_
#define TOVIMERA_MARKET_BUNDLE_DEPLOYMENT_H_

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

// The status with its command, program path, deployed, launch-ready and
// message brought up to date; every step adds one "; "-separated piece to
// the message. OpenClaw with a launch command, or already found deployed,
// runs nothing. Only an installed and verified bundle is ever run (the
// installer command's own refusals). With TOVIMERA_INSTALLER_DRY_RUN on
// nothing runs and no log is written. A run that exits with a failure gives
// "<name> 安装失败：<detail>；诊断日志：<log folder>"; one that cannot start
// "failed to run <name> installer: <error>". After the installer, Codex
// adopts the registered Store app (or waits for its registration), and
// OpenClaw, Dravik and Hermes Agent adopt the program their detection finds,
// failing with its miss text after a real run.
[[nodiscard]] Result<ManagedAppBundleStatus> deploy_bundle(InstallerOperations& operations,
                                                           ManagedAppBundleStatus status);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_BUNDLE_DEPLOYMENT_H_
