/*
 * Builds the crash-log and dialog texts for web-process ends. For the main window, it also counts
 * how many deaths in a row came within kQuickDeathWindow of the last reload. on_death reads the
 * injected clock once per call.
 */
#include "shell_core/page_recovery.h"

#include "common/paths.h"

namespace tovimera {
namespace {

std::string_view end_text(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::kCrashed:
      return "crashed";
    case WebProcessEnd::kOverMemoryLimit:
      return "went over its memory limit";
    case WebProcessEnd::kKilled:
      return "was killed";
  }
  // This is reached only for a value outside the three enumerators.
  return "ended";
}

// "<window> web process <why>[ <when>]: <what now>"
std::string end_message(std::string_view window, WebProcessEnd end, std::string_view when,
                        std::string_view action) {
  std::string message = std::string(window) + " web process " + std::string(end_text(end));
  if (!when.empty()) message += " " + std::string(when);
  return message + ": " + std::string(action);
}

}  // namespace

std::string portal_process_end_message(std::string_view label, WebProcessEnd end) {
  return end_message("portal window " + std::string(label), end, "", "closing the window");
}

PageDeathOutcome PageRecovery::on_death(WebProcessEnd end, const std::filesystem::path& log_path) {
  const auto now = now_();
  // The first death has no earlier reload, so it never counts as quick.
  const bool right_after_reload = reloaded_at_ && now - *reloaded_at_ < kQuickDeathWindow;
  // A slow death resets the count. Trace: deaths at 0 s, 5 s and 10 s give counts 0, 1 and 2, each
  // followed by a reload; a death at 12 s gives 3, and the shell gives up.
  failed_reloads_ = right_after_reload ? failed_reloads_ + 1 : 0;
  if (failed_reloads_ < kFailedReloadsBeforeGivingUp) {
    reloaded_at_ = now;
    return {end_message("main window", end, "", "reloading the page"), std::nullopt};
  }
  const std::string when =
      "right after each of " + std::to_string(kFailedReloadsBeforeGivingUp) + " reloads";
  std::string message = end_message("main window", end, when, "reloading stopped");
  // The dialog repeats the logged message and adds the log path.
  std::string dialog = "托米拉页面反复意外退出，已停止重新加载。\n\n原因：" + message +
                       "\n\n详细日志：" + path_text(log_path);
  return {std::move(message), std::move(dialog)};
}

}  // namespace tovimera
