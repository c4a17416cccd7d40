#include "market/managed_app_uninstall.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/paths.h"
#include "market/app_candidates.h"
#include "market/app_catalogue.h"
#include "market/app_file_lock.h"
#include "market/bundle_cache_removal.h"
#include "market/bundle_status_builders.h"
#include "market/claude_code_shim.h"
#include "market/codex_store_app.h"
#include "market/host_arch.h"
#include "market/official_package.h"
#include "market/powershell_invocation.h"
#include "market/uninstall_scripts.h"
#include "platform/process.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Not every compiler deduces an aggregate's arguments from its initialisers
// (clang before 17 does not): the guide does it for all of them.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Only a shim this system wrote marks Claude Code installed: a `claude` or
// `claude.cmd` of the user's own in one of its places is no sign of it.
bool claude_code_shim_present() {
  const ClaudeShimPrograms programs = ClaudeShimPrograms::managed();
  for (const fs::path& shim : claude_code_shim_files()) {
    if (is_claude_posix_shim_file(shim, programs)) return true;
  }
  return false;
}

// The app's own signs, first found settles it.
bool app_signs_present(InstallerOperations& operations, const std::string& app_id) {
  if (app_id == "codex") {
    return codex_store_package_installed(operations) || find_codex_store_alias().has_value();
  }
  if (app_id == "dravik") return first_existing_candidate(dravik_app_candidates()).has_value();
  if (app_id == "openclaw") return first_existing_candidate(openclaw_app_candidates()).has_value();
  if (app_id == "claude_code") return claude_code_shim_present();
  if (app_id == "hermes_agent") {
    return first_existing_candidate(hermes_agent_shim_candidates()).has_value();
  }
  return false;
}

// What a script did: its message piece, and the links its removals met at
// their targets and only unlinked.
struct ScriptRun {
  std::string piece;
  KeptLinks kept_links;
};

// Whether a Store package removal's failure is the removal's own: the guard
// refused its folder, or an entry of it could not go.
bool is_removal_failure(ErrorCode code) { return code == ErrorCode::kRefused || code == ErrorCode::kIo; }

// Carries out the script's operations in order. Removals take the app's
// file lock; stopping processes does not wait for it. A process that
// cannot be stopped is passed over; a failed Store package removal ends the
// uninstall with its exit code; a refusal, or a removal that could not take
// an entry, ends it with its own text.
Result<ScriptRun> run_uninstall_script(InstallerOperations& operations, const std::string& app_id,
                                       const UninstallScript& script) {
  const WindowsCommand command = powershell_command(script.text);
  ScriptRun run{app_id + " Windows uninstaller executed", {}};
  const auto removed = [&](auto&& remove) -> Result<int> {
    const std::unique_lock<std::mutex> files_lock = lock_app_files(app_id);
    Result<TreeRemovalOutcome> outcome = remove();
    if (!outcome) return std::move(outcome).take_error();
    run.kept_links.insert(run.kept_links.end(), outcome->kept_links.begin(),
                          outcome->kept_links.end());
    return 0;
  };
  // An operation that runs a program fails when it could not be started.
  const auto started = [&](Result<int> exit_code) -> Result<int> {
    if (exit_code) return exit_code;
    return Error{ErrorCode::kIo, "failed to run " + app_id + " uninstaller: " + exit_code.error()};
  };
  for (const UninstallStep& step : script.steps) {
    Result<int> exit_code = std::visit(
        Overloaded{
            [&](const ProcessStop& stop) {
              return started(operations.stop_processes_by_name(stop, command));
            },
            [&](const TreeRemoval& removal) {
              return removed([&] { return operations.remove_tree(removal, command); });
            },
            [&](const AppxPackageRemoval& removal) {
              Result<int> exit_code = operations.remove_appx_package(removal, command);
              if (!exit_code && is_removal_failure(exit_code.error_code())) return exit_code;
              return started(std::move(exit_code));
            },
            [&](const NamedFolderSweep& sweep) {
              return removed([&] { return operations.remove_named_folders(sweep, command); });
            },
        },
        step);
    if (!exit_code) return std::move(exit_code).take_error();
    if (std::holds_alternative<AppxPackageRemoval>(step) && *exit_code != 0) {
      return Error{ErrorCode::kOther,
                   app_id + " uninstaller exited with " + exit_status_text(*exit_code)};
    }
  }
  return run;
}

// The dry run's command, or the script carried out.
Result<ScriptRun> run_uninstaller(InstallerOperations& operations, const std::string& app_id) {
  const std::optional<UninstallScript> script = uninstall_script(app_id, host_arch());
  if (!script) return Error{ErrorCode::kInvalidInput, "unknown market app: " + app_id};
  if (env_flag_truthy("TOVIMERA_INSTALLER_DRY_RUN")) {
    return ScriptRun{"uninstaller dry run: " + command_display_text(powershell_command(script->text)), {}};
  }
  return run_uninstall_script(operations, app_id, *script);
}

// "; kept <folder>: <link> was a link to it" for each unlinked link whose
// destination is still there once the uninstall is over: a later step may
// have removed it (a link to another of the app's folders).
std::string kept_link_pieces(const KeptLinks& kept_links) {
  std::string pieces;
  for (const KeptLink& kept : kept_links) {
    if (!entry_exists(kept.destination)) continue;
    pieces += "; kept " + path_text(kept.destination) + ": " + path_text(kept.link) + " was a link to it";
  }
  return pieces;
}

Error cache_removal_error(const ManagedBundleSpec& spec, const std::string& reason) {
  return Error{ErrorCode::kIo, "failed to remove " + spec.display_name + " managed bundle cache " +
                                   path_text(spec.install_dir) + ": " + reason};
}

ManagedAppBundleStatus status_after_uninstall(const ManagedBundleSpec& spec, std::string message) {
  ManagedAppBundleStatus status = spec.download_url && spec.expected_sha256
                                      ? mirror_available_bundle_status(spec)
                                      : placeholder_bundle_status(spec);
  status.command.clear();
  status.executable_path.reset();
  status.actual_sha256.reset();
  status.installed = false;
  status.verified = false;
  status.message = std::move(message);
  return status;
}

}  // namespace

Result<ManagedAppBundleStatus> uninstall_managed_app(InstallerOperations& operations,
                                                     std::string_view app_id) {
  Result<ManagedBundleSpec> spec = market_bundle_spec(app_id, /*enabled=*/true);
  if (!spec) return std::move(spec).take_error();
  if (Status official = check_official_codex_package(*spec); !official) {
    return std::move(official).take_error();
  }
  // Judged before the script runs: the script may take a link at the
  // cache's place, and the folder behind it is still to be cleared.
  std::optional<BundleCacheRemoval> cache_removal;
  if (entry_exists(spec->install_dir)) {
    Result<BundleCacheRemoval> removal = BundleCacheRemoval::checked(spec->install_dir, spec->app_id);
    if (!removal) return cache_removal_error(*spec, removal.error());
    cache_removal = std::move(removal).value();
  }
  if (!cache_removal && !app_signs_present(operations, spec->app_id)) {
    return status_after_uninstall(*spec, "未发现" + spec->display_name + "托管安装或缓存，无需卸载");
  }

  Result<ScriptRun> uninstalled = run_uninstaller(operations, spec->app_id);
  if (!uninstalled) return std::move(uninstalled).take_error();
  std::string cache_piece = "managed bundle cache was already absent: " + path_text(spec->install_dir);
  if (cache_removal) {
    const std::unique_lock<std::mutex> files_lock = lock_app_files(spec->app_id);
    if (Status removed = cache_removal->carry_out(); !removed) {
      return cache_removal_error(*spec, removed.error());
    }
    cache_piece = "removed managed bundle cache " + path_text(spec->install_dir);
  }
  return status_after_uninstall(
      *spec, uninstalled->piece + kept_link_pieces(uninstalled->kept_links) + "; " + cache_piece);
}

}  // namespace tovimera
