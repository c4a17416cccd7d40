/*
 * Overwrites a managed profile record's command fields from the app's bundle status. It picks a
 * fixed ready hint or the bundle's message, or leaves the writer's hint alone.
 */
#include "orchestrator/market_profile_completion.h"

#include "common/text.h"

namespace tovimera {
namespace {

constexpr const char* kClaudeCodeReadyHint =
    "Claude Code 命令已准备；如当前 CMD 仍找不到 claude，请重新打开命令行窗口。";
constexpr const char* kManagedCommandReadyHint =
    "托管命令已准备；如当前命令行仍找不到，请重新打开命令行窗口。";

}  // namespace

MarketProfileApplyResult complete_with_bundle_status(MarketProfileApplyResult record,
                                                     const ManagedAppBundleStatus& bundle) {
  // With a command known, its first word becomes the managed command and readiness follows
  // launch_ready. A ready bundle gets a fixed reopen-the-terminal hint, with a separate text for
  // claude_code.
  if (!bundle.command.empty()) {
    record.managed_command = bundle.command.front();
    record.command_ready = bundle.launch_ready;
    if (bundle.launch_ready) {
      record.command_hint =
          record.app_id == "claude_code" ? kClaudeCodeReadyHint : kManagedCommandReadyHint;
    } else {
      record.command_hint = bundle.message;
    }
  } else if (!trim_white_space(bundle.message).empty()) {
    record.command_hint = bundle.message;
  }
  return record;
}

}  // namespace tovimera
