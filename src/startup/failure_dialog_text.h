// The texts of the start-up failure dialog, byte for byte, for both the
// failed build and a fault during start-up.
#ifndef TOVIMERA_STARTUP_FAILURE_DIALOG_TEXT_H_
#define TOVIMERA_STARTUP_FAILURE_DIALOG_TEXT_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace tovimera {

// The caption of the dialog, the same for both failures.
inline constexpr std::string_view kStartupFailureCaption = "托米拉启动失败";

// The outcome of a failed build: the shell's own text behind a fixed prefix.
std::string build_error_text(std::string_view shell_error);

// The dialog after a failed build; names the crash log.
std::string startup_error_dialog_text(std::string_view error, const std::filesystem::path& log_path);

// The dialog after a fault during start-up; names the crash log.
std::string startup_panic_dialog_text(std::string_view message,
                                      const std::filesystem::path& log_path);

}  // namespace tovimera

#endif  // TOVIMERA_STARTUP_FAILURE_DIALOG_TEXT_H_
