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

// The folders called `folder_name` below `stage`, not looking inside them
// nor following links: a link at the stage or below it may lead anywhere,
// the home folder included. What the install staged behind a linked bundle
// cache goes with the cache, by its receipt.
std::vector<fs::path> named_folders_below(const NamedFolderSweep& sweep) {
  std::vector<fs::path> found;
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(sweep.stage, error))) return found;
  fs::recursive_directory_iterator it(sweep.stage, fs::directory_options::skip_permission_denied,
                                      error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (it->path().filename() == sweep.folder_name &&
        fs::is_directory(it->symlink_status(entry_error))) {
      found.push_back(it->path());
      it.disable_recursion_pending();
    }
  }
  return found;
}

// Carries out the script's operations in order: the first message piece,
// with one more piece for each link a removal met ("kept <folder>: <link>
// was a link to it"), or the uninstall's error. Removals take the app's
// file lock; stopping processes does not wait for it. Only the Store
// package removal asks PowerShell to stop on failure, and no script passes
// over the guard's refusal: it ends the uninstall with its own text.
Result<std::string> run_uninstall_script(InstallerOperations& operations, const std::string& app_id,
                                         const UninstallScript& script) {
  const WindowsCommand command = powershell_command(script.text);
  std::string message = app_id + " Windows uninstaller executed";
  const auto remove = [&](const fs::path& target) -> Result<int> {
    const std::unique_lock<std::mutex> files_lock = lock_app_files(app_id);
    Result<TreeRemovalOutcome> removed = operations.remove_tree(TreeRemoval{target}, command);
    if (!removed) return std::move(removed).take_error();
    if (removed->kept_link_destination) {
      message += "; kept " + path_text(*removed->kept_link_destination) + ": " +
                 path_text(target) + " was a link to it";
    }
    return removed->exit_code;
  };
  for (const UninstallStep& step : script.steps) {
    Result<int> exit_code = std::visit(
        Overloaded{
            [&](const ProcessStop& stop) { return operations.stop_processes_by_name(stop, command); },
            [&](const TreeRemoval& removal) { return remove(removal.target); },
            [&](const AppxPackageRemoval& removal) {
              return operations.remove_appx_package(removal, command);
            },
            [&](const NamedFolderSweep& sweep) -> Result<int> {
              for (const fs::path& folder : named_folders_below(sweep)) {
                if (Result<int> removed = remove(folder); !removed) return removed;
              }
              return 0;
            },
        },
        step);
    if (!exit_code) {
      if (exit_code.error_code() == ErrorCode::kRefused) return std::move(exit_code).take_error();
      return Error{ErrorCode::kIo, "failed to run " + app_id + " uninstaller: " + exit_code.error()};
    }
    if (std::holds_alternative<AppxPackageRemoval>(step) && *exit_code != 0) {
      return Error{ErrorCode::kOther,
                   app_id + " uninstaller exited with " + exit_status_text(*exit_code)};
    }
  }
  return message;
}

// The first message piece: the dry run's command, or the script carried out.
Result<std::string> uninstaller_piece(InstallerOperations& operations, const std::string& app_id) {
  const std::optional<UninstallScript> script = uninstall_script(app_id, host_arch());
  if (!script) return Error{ErrorCode::kInvalidInput, "unknown market app: " + app_id};
  if (env_flag_truthy("TOVIMERA_INSTALLER_DRY_RUN")) {
    return "uninstaller dry run: " + command_display_text(powershell_command(script->text));
  }
  return run_uninstall_script(operations, app_id, *script);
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

  Result<std::string> uninstalled = uninstaller_piece(operations, spec->app_id);
  if (!uninstalled) return std::move(uninstalled).take_error();
  std::string cache_piece = "managed bundle cache was already absent: " + path_text(spec->install_dir);
  if (cache_removal) {
    const std::unique_lock<std::mutex> files_lock = lock_app_files(spec->app_id);
    if (Status removed = cache_removal->carry_out(); !removed) {
      return cache_removal_error(*spec, removed.error());
    }
    cache_piece = "removed managed bundle cache " + path_text(spec->install_dir);
  }
  return status_after_uninstall(*spec, *uninstalled + "; " + cache_piece);
}

}  // namespace tovimera
