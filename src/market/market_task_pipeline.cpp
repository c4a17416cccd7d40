/*
 * Drives one market task on its worker thread and publishes a record at each step through the
 * manager to the task's event sink. An install or update plans the bundle, downloads it with
 * progress records, re-reads its prepared state, then takes one of three endings: a deployment
 * waited for, a setup program launched, or a verified bundle reported in place. Progress climbs 1,
 * 94, 98, 99 and 100 across the phases. Each step returns at its first failed Status, and profile
 * lines and kept-file notes only add text to a final message.
 */
#include "market/market_task_pipeline.h"

#include <utility>

#include "common/paths.h"
#include "common/text.h"
#include "market/claude_code_shim.h"
#include "market/download_progress.h"
#include "market/installer_commands.h"
#include "market/managed_app_uninstall.h"
#include "market/market_bundle_steps.h"
#include "market/market_task_apps.h"

namespace tovimera {
namespace {

constexpr std::string_view kArchiveDeployMessage = "正在部署本地运行环境，请稍候";
constexpr std::string_view kAppxDeployMessage = "正在通过系统组件管理器安装，请稍候";

// Only the command is passed on to records; the rest of the bundle's install_command stays behind.
std::optional<WindowsCommand> command_text(const MarketBundleResult& bundle) {
  if (!bundle.install_command) return std::nullopt;
  return bundle.install_command->command;
}

// A record of the bundle result's app, as the install's phases show it.
MarketTaskStatus bundle_record(const MarketTask& task, const MarketBundleResult& bundle,
                               std::string phase, uint8_t progress, std::string message,
                               std::optional<WindowsCommand> install_command) {
  // The record takes the bundle's id and name, not the task's; after planning, these are what the
  // page shows.
  MarketTaskStatus record = market_task_record(bundle.app_id, task.action, bundle.display_name,
                                               std::move(phase), progress, std::move(message));
  record.install_command = std::move(install_command);
  return record;
}

Status publish(const MarketTask& task, MarketTaskStatus record) {
  // The sink's Status is returned unchanged, so a failed phase publish ends the task through its
  // caller.
  return task.manager.publish_task(*task.events, std::move(record));
}

Status report_task_phase(const MarketTask& task, const MarketBundleResult& bundle,
                         std::string phase, uint8_t progress, std::string message,
                         std::optional<WindowsCommand> install_command = std::nullopt) {
  return publish(task, bundle_record(task, bundle, std::move(phase), progress, std::move(message),
                                     std::move(install_command)));
}

// Called by the downloader after every read, on this worker thread. A
// record the page misses is no reason to stop the download.
MirrorProgress download_progress_reporter(const MarketTask& task) {
  // The lambda holds a reference to the task, so the task must outlive every call;
  // run_install_task uses it only while its own argument is alive.
  return [&task](uint64_t written, std::optional<uint64_t> total) {
    (void)publish(task, download_progress_record(task.app_id, task.action, written, total));
  };
}

std::optional<std::string> refresh_profile(const MarketTask& task) {
  return refresh_profile_after_install(task.profiles.get(), task.app_id);
}

// The user's own files that the install or uninstall left at the app's
// command places: the final record names them.
std::optional<std::string> kept_files_note_of(const MarketTask& task) {
  // Only Claude Code adds a note; for every other app the final message has none.
  if (task.app_id != "claude_code") return std::nullopt;
  return kept_user_files_note(shim_places_kept_for_user());
}

// The final "installed" text of a bundle that needs no installer run.
std::string installed_message(const MarketTask& task, std::string_view without_refresh) {
  const std::optional<std::string> line = refresh_profile(task);
  // A profile line replaces the fallback text rather than joining it. With no refresher, for
  // example, the fallback stands, and any kept-files note follows it after "；".
  return join_task_message(line.value_or(std::string(without_refresh)), kept_files_note_of(task));
}

bool is_installer_kind(const ManagedAppBundleStatus& status) {
  // Both kinds count as installers for the second plan in run_install_task.
  return status.bundle_kind == "installer" || status.bundle_kind == "archive_installer";
}

// Deployment through the platform's package manager or the archive's script,
// waited for; the final phase follows what deployment found.
Status deploy(const MarketTask& task, const MarketBundleResult& bundle, bool archive) {
  // The 99 record goes out before the slow install call, and a failed publish stops the task
  // before anything is installed.
  if (Status reported = report_task_phase(
          task, bundle, "opening_installer", 99,
          std::string(archive ? kArchiveDeployMessage : kAppxDeployMessage), command_text(bundle));
      !reported) {
    return reported;
  }
  Result<ManagedAppBundleStatus> installed =
      install_market_bundle(task.manager.operations(), task.app_id);
  if (!installed) return std::move(installed).take_error();
  const std::optional<std::string> line = refresh_profile(task);
  // An archive deployment always counts as finished; a package-manager deployment counts as
  // finished only when launch_ready is set, and otherwise ends as "installer_started".
  const bool finished = archive || installed->launch_ready;
  return report_task_phase(task, bundle, finished ? "installed" : "installer_started", 100,
                           join_task_message(installed->message, line), command_text(bundle));
}

// A setup program started and left to the user; no profile is written yet.
Status open_installer(const MarketTask& task, const MarketBundleResult& bundle) {
  if (Status reported = report_task_phase(task, bundle, "opening_installer", 99,
                                          "正在打开系统安装引导，请稍候", command_text(bundle));
      !reported) {
    return reported;
  }
  // The command is always present here, because run_install_task reaches open_installer only after
  // checking bundle.install_command.
  Result<uint32_t> pid = launch_installer(task.manager.operations(), *bundle.install_command);
  if (!pid) return std::move(pid).take_error();
  MarketTaskStatus record =
      bundle_record(task, bundle, "installer_started", 100, "已启动安装引导，请按安装器提示继续",
                    command_text(bundle));
  // A process id of 0 means no setup program ran; the record then carries no installer_pid, and
  // its message says so instead of asking the user to follow the installer.
  if (*pid == 0) {
    record.message = "安装器已准备完成；当前平台不执行 Windows 安装引导";
  } else {
    record.installer_pid = *pid;
  }
  return publish(task, std::move(record));
}

// A bundle without an installer command is in place once verified. Only
// one whose digest passed may be reported installed.
Status finish_without_installer(const MarketTask& task, const MarketBundleResult& bundle,
                                const ManagedAppBundleStatus& prepared) {
  // The check refuses with an error, which the worker then publishes as the task's failure.
  if (!prepared.verified) {
    return Error{ErrorCode::kRefused,
                 bundle.display_name + " bundle checksum is not verified; it is not installed"};
  }
  return report_task_phase(task, bundle, "installed", 100,
                           installed_message(task, "已安装并校验，等待登录后自动刷新配置"));
}

Status run_install_task(const MarketTask& task) {
  InstallerOperations& operations = task.manager.operations();
  const bool update = task.action == MarketAction::kUpdate;

  Result<MarketBundleResult> planned = prepare_market_bundle(operations, task.app_id);
  if (!planned) return std::move(planned).take_error();
  // A fresh install of a bundle that is already ready ends here, with no download. An update never
  // takes this path and always downloads again.
  if (planned->ready && !update) {
    return report_task_phase(task, *planned, "installed", 100,
                             installed_message(task, "已安装，无需重复安装"));
  }

  // Both openings sit at 1%; an update names downloading at once, while an install first checks
  // for a local bundle.
  Status first =
      update ? report_task_phase(task, *planned, "downloading", 1, "正在从官方组件源重新下载")
             : report_task_phase(task, *planned, "checking_local", 1,
                                 "正在检查本地安装包，存在则直接复用");
  if (!first) return first;

  const MirrorProgress progress = download_progress_reporter(task);
  // Only the non-update path may reuse a local bundle, and reused_local_bundle picks the verifying
  // text below.
  Result<MarketBundleResult> downloaded =
      update ? download_market_bundle_fresh(operations, task.app_id, progress,
                                            task.manager.download_settings())
             : download_market_bundle(operations, task.app_id, progress,
                                      task.manager.download_settings());
  if (!downloaded) return std::move(downloaded).take_error();
  MarketBundleResult bundle = std::move(*downloaded);

  if (Status reported =
          report_task_phase(task, bundle, "verifying", 94,
                            bundle.reused_local_bundle ? "已复用本地安装包，正在校验完整性"
                                                       : "下载完成，正在校验完整性");
      !reported) {
    return reported;
  }

  // The bundle's state is read again after the download, because the planned result no longer
  // describes what is now on disk.
  Result<ManagedAppBundleStatus> prepared = require_prepared_bundle(operations, task.app_id);
  if (!prepared) return std::move(prepared).take_error();
  // The second plan happens only for an installer-kind bundle that is installed and verified but
  // came back without a command.
  if (!bundle.install_command && is_installer_kind(*prepared) && prepared->installed &&
      prepared->verified) {
    // The download's result may lack the command its bundle now allows; a
    // second plan that fails only leaves it without one.
    if (Result<MarketBundleResult> again = prepare_market_bundle(operations, task.app_id)) {
      bundle.install_command = std::move(again->install_command);
    }
  }

  // Every install path publishes this record, including those that then run no installer.
  if (Status reported = report_task_phase(task, bundle, "ready_to_install", 98,
                                          "校验通过，准备打开安装引导", command_text(bundle));
      !reported) {
    return reported;
  }

  // The order matters. An archive installer deploys even without a command. Otherwise no command
  // means finishing in place, an appx command means deploying through the package manager, and any
  // other command opens a setup program.
  if (bundle.bundle_kind == "archive_installer") return deploy(task, bundle, /*archive=*/true);
  if (!bundle.install_command) return finish_without_installer(task, bundle, *prepared);
  if (is_appx_install_command(bundle.install_command->command)) {
    return deploy(task, bundle, /*archive=*/false);
  }
  return open_installer(task, bundle);
}

Status run_uninstall_task(const MarketTask& task) {
  // Uninstall records use this module's name table; no bundle is planned that could supply the
  // catalogue's name.
  const std::string display_name = market_app_display_name(task.app_id);
  if (Status reported =
          publish(task, market_task_record(task.app_id, task.action, display_name, "uninstalling",
                                           35, "正在卸载并清理托管缓存"));
      !reported) {
    return reported;
  }
  Result<ManagedAppBundleStatus> removed =
      uninstall_managed_app(task.manager.operations(), task.app_id);
  if (!removed) return std::move(removed).take_error();
  // A removal message that contains "未发现" ends the task as "not_installed" instead of
  // "uninstalled"; any other message counts as a removal.
  const bool nothing_found = removed->message.find("未发现") != std::string::npos;
  return publish(task, market_task_record(task.app_id, task.action, display_name,
                                          nothing_found ? "not_installed" : "uninstalled", 100,
                                          join_task_message(removed->message,
                                                            kept_files_note_of(task))));
}

}  // namespace

Status run_market_task(const MarketTask& task) {
  // Update shares the install path, and the update flag there decides the differences.
  if (task.action == MarketAction::kUninstall) return run_uninstall_task(task);
  return run_install_task(task);
}

std::string join_task_message(std::string_view message, const std::optional<std::string>& extra) {
  // Blank extra text is dropped, but non-blank text is appended untrimmed: ("a", "  ") gives "a",
  // and ("a", " b") gives "a； b".
  if (!extra || trim_white_space(*extra).empty()) return std::string(message);
  return std::string(message) + "；" + *extra;
}

}  // namespace tovimera
