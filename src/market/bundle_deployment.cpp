#include "market/bundle_deployment.h"

#include <filesystem>
#include <string>

#include "common/env.h"
#include "common/fd_io.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "market/codex_store_app.h"
#include "market/deployment_detection.h"
#include "market/installer_commands.h"
#include "market/installer_failure_detail.h"
#include "market/powershell_invocation.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallerDryRun = "TOVIMERA_INSTALLER_DRY_RUN";
constexpr std::string_view kCodexDeployedDryRun = "TOVIMERA_CODEX_DEPLOYED_DRY_RUN";

std::string trimmed_output(const std::string& bytes) {
  return std::string(trim_white_space(lossy_utf8(bytes)));
}

// The logs are a diagnosis aid: a log that cannot be written never stops
// the deployment.
void write_log(const fs::path& path, const std::string& text) {
  const Result<UniqueFd> file = open_regular_file_for_writing(path, RegularFileWrite::kReplaceContent);
  if (!file) return;
  [[maybe_unused]] const Status written = write_all(file->get(), text);
}

// The Store script's summary of an earlier or this run; a file that is
// missing, unreadable or not UTF-8 counts as empty.
std::string read_summary(const fs::path& log_dir) {
  // A link left at the summary's place (the installer wrote none) must not
  // bring a user's file into the failure text.
  Result<std::string> text = read_own_file(log_dir / "install-summary.log", kDocumentSizeCap);
  if (!text || !is_valid_utf8(*text)) return "";
  return std::string(trim_white_space(*text));
}

// Runs the installer to its end and keeps its words: the message piece of a
// run that succeeded, else the failure text.
Result<std::string> run_and_log(InstallerOperations& operations,
                                const ManagedAppBundleStatus& status,
                                const InstallerCommand& installer) {
  const std::string& name = status.display_name;
  if (installer.command.empty()) return Error{ErrorCode::kInvalidInput, "installer command is empty"};
  Result<ProcessOutput> output = run_installer(operations, installer);
  if (!output) return Error{ErrorCode::kIo, "failed to run " + name + " installer: " + output.error()};

  const fs::path log_dir = market_log_path(status.app_id);
  std::error_code ignored;
  fs::create_directories(log_dir, ignored);
  const std::string standard_output = trimmed_output(output->standard_output);
  const std::string standard_error = trimmed_output(output->standard_error);
  if (!standard_output.empty()) write_log(log_dir / "install-stdout.log", standard_output);
  if (!standard_error.empty()) write_log(log_dir / "install-stderr.log", standard_error);

  if (output->exit_code == 0) {
    const std::string& note = standard_output.empty() ? standard_error : standard_output;
    std::string piece = name + " Windows installer executed";
    if (!note.empty()) piece += "; " + note;
    return piece;
  }
  const std::string detail = installer_failure_detail(status.app_id, read_summary(log_dir),
                                                      standard_error, standard_output);
  return Error{ErrorCode::kOther, name + " 安装失败：" + detail + "；诊断日志：" + path_text(log_dir)};
}

void detect_codex_after_installer(InstallerOperations& operations,
                                  ManagedAppBundleStatus& status) {
  if (status.command.empty()) {
    if (codex_store_app_present(operations)) {
      adopt_codex_launch(status, "detected installed Codex Store app");
    } else {
      status.deployed = false;
      status.launch_ready = false;
      append_message_piece(status,
                           "Codex package install finished; waiting for Windows app registration "
                           "detection");
    }
  }
  if (!status.deployed && env_flag_truthy(kCodexDeployedDryRun)) {
    adopt_codex_launch(status, "Codex deployment dry run marked launch ready");
  }
}

// The app the installer should have put in place. After a dry run a missing
// program is expected, so it is skipped rather than reported.
Status detect_after_installer(InstallerOperations& operations, ManagedAppBundleStatus& status,
                              bool dry_run) {
  if (status.app_id == "codex") {
    detect_codex_after_installer(operations, status);
    return ok_status();
  }
  const DeployedAppProbe* probe = deployed_app_probe(status.app_id);
  if (probe == nullptr || !status.command.empty()) return ok_status();
  Result<bool> found = adopt_deployed_app(*probe, status, /*report_missing=*/!dry_run);
  if (!found) return std::move(found).take_error();
  if (!*found) append_message_piece(status, probe->skipped_text);
  return ok_status();
}

// OpenClaw launched by a command it already has, or found installed, needs
// no installer. True when that settles the deployment.
Result<bool> settle_existing_openclaw(ManagedAppBundleStatus& status) {
  if (!status.command.empty()) {
    append_message_piece(status, "using existing OpenClaw launch command");
    return true;
  }
  Result<std::optional<DeployedApp>> found =
      detect_deployed_openclaw_app(status, /*report_missing=*/false);
  if (!found) return std::move(found).take_error();
  if (!found->has_value()) return false;
  status.executable_path = path_text((*found)->path);
  status.command = std::move((*found)->command);
  append_message_piece(status, "using existing deployed OpenClaw app at " + *status.executable_path);
  return true;
}

}  // namespace

Result<ManagedAppBundleStatus> deploy_bundle(InstallerOperations& operations,
                                             ManagedAppBundleStatus status) {
  if (status.app_id == "openclaw") {
    Result<bool> settled = settle_existing_openclaw(status);
    if (!settled) return std::move(settled).take_error();
    if (*settled) return status;
  }
  if (status.app_id == "claude_code" && status.verified) {
    Result<bool> shimmed = adopt_claude_code_shim(operations, status);
    if (!shimmed) return std::move(shimmed).take_error();
    if (*shimmed) return status;
  }
  Result<InstallerCommand> installer = installer_command_for_bundle(status);
  if (!installer) return std::move(installer).take_error();

  const bool dry_run = env_flag_truthy(kInstallerDryRun);
  if (dry_run) {
    append_message_piece(status, "installer dry run: " + command_display_text(installer->command));
  } else {
    Result<std::string> ran = run_and_log(operations, status, *installer);
    if (!ran) return std::move(ran).take_error();
    append_message_piece(status, *ran);
  }
  if (Status detected = detect_after_installer(operations, status, dry_run); !detected) {
    return std::move(detected).take_error();
  }
  return status;
}

}  // namespace tovimera
