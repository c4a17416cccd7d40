#include "startup/desktop_startup.h"

#include <exception>
#include <filesystem>

#include "commands/command_table.h"
#include "startup/app_state_builder.h"
#include "startup/crash_log.h"
#include "startup/failure_dialog_text.h"

namespace tovimera {
namespace {

// Exit status after a failed start: a failure must not look like success to
// whoever started the program.
constexpr int kStartupFailureStatus = 1;

int report_build_error(DesktopShell& shell, const std::string& error) {
  const std::filesystem::path log_path = startup_crash_log_path();
  write_startup_log("startup error: " + error);
  shell.show_startup_failure_dialog(startup_error_dialog_text(error, log_path));
  return kStartupFailureStatus;
}

int report_fault(DesktopShell& shell, const std::string& message) {
  const std::filesystem::path log_path = startup_crash_log_path();
  write_startup_log("startup panic: " + message);
  shell.show_startup_failure_dialog(startup_panic_dialog_text(message, log_path));
  return kStartupFailureStatus;
}

}  // namespace

int run_desktop(DesktopShell& shell) {
  // The state outlives the event loop: commands reach it until the end.
  std::unique_ptr<AppState> state;
  try {
    write_startup_log("starting tovimera desktop");
    state = build_app_state();
    Status built = shell.build(*state, invoke_handler);
    if (!built) return report_build_error(shell, build_error_text(built.error()));
    shell.run(on_run_event);
    return 0;
  } catch (const std::exception& fault) {
    return report_fault(shell, fault.what());
  } catch (...) {
    return report_fault(shell, "unknown panic");
  }
}

}  // namespace tovimera
