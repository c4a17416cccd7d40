// What the shell does when the web process behind one of its windows ends:
// the main window's page is loaded again, as at start-up, until it keeps
// dying right after each reload; a portal window is closed. The decision and
// its texts live here, away from GTK, so they are checked without a window.
#ifndef TOVIMERA_SHELL_CORE_PAGE_RECOVERY_H_
#define TOVIMERA_SHELL_CORE_PAGE_RECOVERY_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovimera {

// Why a web process ended.
enum class WebProcessEnd { kCrashed, kOverMemoryLimit, kKilled };

// A death this soon after a reload counts as the reload having failed.
inline constexpr std::chrono::seconds kQuickDeathWindow{15};
// Reloads in a row that each failed before the shell stops reloading.
inline constexpr int kFailedReloadsBeforeGivingUp = 3;

// The crash-log message for a portal window whose web process ended; the
// window is closed.
std::string portal_process_end_message(std::string_view label, WebProcessEnd end);

// What to do after one death of the main window's web process.
struct PageDeathOutcome {
  // The one crash-log line's message.
  std::string log_message;
  // Set when the shell gives up: the page is not reloaded and the user is
  // shown this text, which names the crash log.
  std::optional<std::string> failure_dialog_text;
};

// Counts the main window's page deaths that come right after a reload.
class PageRecovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit PageRecovery(Clock now = std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // One death; an outcome without a dialog means the caller reloads the
  // page now.
  PageDeathOutcome on_death(WebProcessEnd end, const std::filesystem::path& log_path);

 private:
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> reloaded_at_;
  int failed_reloads_ = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_SHELL_CORE_PAGE_RECOVERY_H_
