/*
 * Implements each installer operation with this platform's own tools and ignores the Windows
 * command it receives. Store package calls go to the Appx registry and to the script runs, which
 * answer with script-style exit codes. Path, process-stop and removal calls wrap their platform
 * functions and turn a Status or Result into an exit code or the error side. Setup programs are
 * started from their path without a search, either waited for with captured output or detached.
 * The object keeps only the Store architecture and the grace period for stopping processes.
 */
#include "platform/linux_installer_operations.h"

#include <utility>

#include "platform/appx_registry.h"
#include "platform/guarded_removal.h"
#include "platform/installer_script_runs.h"
#include "platform/process_stop.h"
#include "platform/user_path.h"

namespace tovimera {
namespace {

// The one archive the market installs this way is Hermes Agent's; its
// script's words when the script is missing.
constexpr const char* kMissingArchiveScript = "Hermes installer script missing from archive";

// The setup program by its path, never looked up on the search path.
std::string program_path(const std::filesystem::path& program) {
  // posix_spawnp searches PATH for a name without a slash, so a bare name gets "./": "setup.bin"
  // becomes "./setup.bin", resolved against the current directory; "dir/setup.bin" stays as given.
  return program.has_parent_path() ? program.string() : "./" + program.string();
}

}  // namespace

// An empty architecture is replaced once here by this machine's, so every later registration uses
// the same value.
LinuxInstallerOperations::LinuxInstallerOperations(std::string host_architecture,
                                                   std::chrono::milliseconds stop_grace)
    : host_architecture_(host_architecture.empty() ? host_appx_architecture()
                                                   : std::move(host_architecture)),
      stop_grace_(stop_grace) {}

Result<ProcessOutput> LinuxInstallerOperations::add_appx_package(const AppxPackageInstall& install,
                                                                 const WindowsCommand&) {
  return run_store_package_install(
      {install.package_file, install.package_name, install.summary_path, host_architecture_});
}

Result<int> LinuxInstallerOperations::query_appx_package(const AppxPackageQuery& query,
                                                         const WindowsCommand&) {
  Result<std::optional<AppxRegistration>> found = appx_registry_query(query.package_name);
  // A failed registry read answers 2, the same as a package that is not registered.
  return found.ok() && found->has_value() ? 0 : 2;
}

Result<int> LinuxInstallerOperations::remove_appx_package(const AppxPackageRemoval& removal,
                                                          const WindowsCommand&) {
  // A record that cannot be read fails as Remove-AppxPackage would, with
  // its exit code; the removal's own failure names what it could not take.
  if (!appx_registry_query(removal.package_name)) return 1;
  // A failed removal goes to the error side with its own text, never as an exit code, so it cannot
  // look like success.
  Status removed = appx_registry_remove(removal.package_name);
  if (!removed) return std::move(removed).take_error();
  return 0;
}

Result<uint32_t> LinuxInstallerOperations::launch_store_app(const StoreAppLaunch& launch,
                                                            const WindowsCommand&) {
  return appx_registry_launch(launch.app_user_model_id);
}

Result<ProcessOutput> LinuxInstallerOperations::expand_archive_and_install(
    const ArchiveInstall& install, const WindowsCommand&) {
  return run_archive_install({install.archive, install.staging_dir, install.installer_script_name,
                              install.installer_arguments, kMissingArchiveScript});
}

Result<ProcessOutput> LinuxInstallerOperations::append_user_path_entry(
    const UserPathAppend& append, const WindowsCommand&) {
  // The refusal's reason travels as the script's error output would.
  const Status appended = tovimera::append_user_path_entry(append.folder);
  // Success has no output on either stream; the refusal becomes exit code 1 with its reason as
  // standard error.
  if (appended) return ProcessOutput{0, "", ""};
  return ProcessOutput{1, "", appended.error()};
}

Result<int> LinuxInstallerOperations::stop_processes_by_name(const ProcessStop& stop,
                                                             const WindowsCommand&) {
  Result<std::vector<pid_t>> stopped = tovimera::stop_processes_by_name(
      {stop.names, stop.path_patterns, stop.name_patterns, stop_grace_});
  // The list of stopped pids is dropped: exit code 0 means the stop call succeeded, 1 that it
  // returned an error.
  return stopped.ok() ? 0 : 1;
}

Result<TreeRemovalOutcome> LinuxInstallerOperations::remove_tree(const TreeRemoval& removal,
                                                                 const WindowsCommand&) {
  // Links met at the target are only unlinked; they come back in the outcome, and a refusal or I/O
  // error goes to the error side unchanged.
  Result<KeptLinks> removed = remove_tree_guarded(removal.target);
  if (!removed) return std::move(removed).take_error();
  return TreeRemovalOutcome{std::move(*removed)};
}

Result<TreeRemovalOutcome> LinuxInstallerOperations::remove_named_folders(
    const NamedFolderSweep& sweep, const WindowsCommand&) {
  // The sweep and its guarded removals happen in the called function; its first error passes on as
  // is.
  Result<KeptLinks> removed = remove_named_folders_below(sweep.stage, sweep.folder_name);
  if (!removed) return std::move(removed).take_error();
  return TreeRemovalOutcome{std::move(*removed)};
}

Result<ProcessOutput> LinuxInstallerOperations::run_setup_program(const SetupProgram& setup,
                                                                  const WindowsCommand&) {
  // Waited for with both streams captured; a program that cannot be started is on the error side.
  return run_captured({program_path(setup.program)});
}

Result<uint32_t> LinuxInstallerOperations::launch_setup_program(const SetupProgram& setup,
                                                                const WindowsCommand&) {
  // Started in a new session with output discarded and reaped in the background; only the pid
  // comes back.
  return spawn_detached({.command = {program_path(setup.program)}});
}

Result<ProcessOutput> LinuxInstallerOperations::query_windows_build(const WindowsCommand&) {
  // Any parsed value, 0 included, is printed with exit code 0.
  if (std::optional<uint32_t> build = reported_windows_build()) {
    return ProcessOutput{0, std::to_string(*build) + "\n", ""};
  }
  // An unset or unparsable override gives exit code 1 and empty output, so the caller sees an
  // unknown build.
  return ProcessOutput{1, "", ""};
}

}  // namespace tovimera
