// The one scenario of the end-to-end run, step by step: signed-out start,
// the automatic Codex install held on the mirror, register and sign in, the
// Codex install ending with its profile written, Claude Code installed and
// uninstalled, an enterprise portal opened and closed, the main window
// closed. It runs from a main-loop idle after the page's first load; each
// step has a time budget, and the first failure ends the run with a text
// that names the step.
#ifndef TOVIMERA_TESTS_E2E_SCENARIO_H_
#define TOVIMERA_TESTS_E2E_SCENARIO_H_

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_world.h"
#include "e2e/page_driver.h"
#include "e2e/script_dialogs.h"
#include "shell/gtk_shell.h"

namespace tovimera::testing {

class Scenario {
 public:
  // The snapshot of the market goes into `screenshot_dir` when one is given.
  Scenario(EndToEndWorld& world, std::optional<std::filesystem::path> screenshot_dir);

  // The shell the run drives; set before its event loop starts.
  void attach(GtkDesktopShell& shell) { shell_ = &shell; }
  // For the shell's load callback: the first load schedules the run on an
  // idle, so nothing waits inside the callback.
  void on_page_loaded();
  // Ends the run unless it has started by then: the page never loaded.
  void fail_unless_started_within(std::chrono::seconds limit);

  // What happened, for the report once the event loop has ended.
  std::vector<std::string> passed() const;
  std::optional<std::string> failure() const;
  bool all_passed() const;
  std::string current_step() const;
  std::optional<std::filesystem::path> screenshot() const { return screenshot_; }
  const std::vector<ScriptDialogs::Seen>& dialogs() const { return dialogs_seen_; }

 private:
  struct Step {
    const char* name;
    std::chrono::seconds budget;
    Status (Scenario::*run)();
  };

  void run();
  // Records the failure and closes every window, so the event loop ends.
  void fail(const std::string& text);
  void close_windows();
  // What the current step may still wait.
  std::chrono::milliseconds left() const;

  Status start_up_shows_signed_out_status();
  Status automatic_codex_install_is_held_on_the_mirror();
  Status register_through_the_account_view();
  Status sign_in_through_the_account_view();
  Status codex_install_ends_installed();
  Status codex_and_cc_switch_files_exist();
  Status install_claude_code();
  Status snapshot_of_the_market();
  Status uninstall_claude_code();
  Status open_and_close_the_enterprise_portal();
  Status close_the_main_window();

  // A card element of the market grid: `part` inside the app's card.
  static std::string card(std::string_view app_id, std::string_view part);
  Status open_page(std::string_view page) const;

  EndToEndWorld& world_;
  std::optional<std::filesystem::path> screenshot_dir_;
  GtkDesktopShell* shell_ = nullptr;
  std::unique_ptr<PageDriver> page_;
  std::unique_ptr<ScriptDialogs> script_dialogs_;
  std::vector<ScriptDialogs::Seen> dialogs_seen_;
  bool started_ = false;
  guint first_load_timeout_ = 0;
  std::chrono::steady_clock::time_point step_deadline_;
  std::optional<std::filesystem::path> screenshot_;

  mutable std::mutex mutex_;  // the watchdog reads the step from its thread
  std::string current_step_ = "waiting for the page's first load";
  std::vector<std::string> passed_;
  std::optional<std::string> failure_;
  bool all_passed_ = false;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_E2E_SCENARIO_H_
