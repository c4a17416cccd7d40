/*
 * Builds the failure texts by plain concatenation; each dialog text ends with the crash-log path
 * as path_text renders it.
 */
#include "startup/failure_dialog_text.h"

#include "common/paths.h"

namespace tovimera {

// run_desktop passes this result as `error` to both the crash-log line and
// startup_error_dialog_text.
std::string build_error_text(std::string_view shell_error) {
  return "error while building tovimera app: " + std::string(shell_error);
}

std::string startup_error_dialog_text(std::string_view error, const std::filesystem::path& log_path) {
  // The hint and the log path share one line on purpose.
  return "托米拉启动失败。\n\n原因：" + std::string(error) +
         "\n\n如果当前是 Windows 10，请确认已安装 Microsoft Edge WebView2 Runtime。详细日志：" +
         path_text(log_path);
}

std::string startup_panic_dialog_text(std::string_view message,
                                      const std::filesystem::path& log_path) {
  // Unlike the build-failure text, this one carries no hint before the log path.
  return "托米拉启动时发生异常。\n\n异常：" + std::string(message) + "\n\n详细日志：" +
         path_text(log_path);
}

}  // namespace tovimera
