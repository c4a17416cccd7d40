// The operations behind the market's Windows commands. Every documented
// command line or script (PowerShell, Appx, explorer.exe, the PATH script,
// the uninstall scripts) is built as exact text: the page shows it, logs
// quote it, tests compare it. Beside that text the market hands this
// interface the typed operation the text stands for, and the platform
// carries it out for real. Each call receives the Windows command too, so an
// implementation can log or show exactly what the text version would run.
//
// Answers read like the Windows command's: the error side means the program
// could not be started at all (the system's error text); everything that
// went wrong inside the operation is a non-zero exit code, with its words on
// standard error where output is captured. Removals differ: a refusal or a
// removal that failed is always on the error side, with its own text, so
// that no caller can take it for done.
#ifndef TOVIMERA_PLATFORM_INSTALLER_OPERATIONS_H_
#define TOVIMERA_PLATFORM_INSTALLER_OPERATIONS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/guarded_removal.h"
#include "platform/process.h"

namespace tovimera {

// A Windows command line: the program first, then one element per argument.
using WindowsCommand = std::vector<std::string>;

// Add-AppxPackage of a Store package file, looked up afterwards by name. The
// run writes its one-line summary to `summary_path` (UTF-8, replacing the
// file) once the package file has been found.
struct AppxPackageInstall {
  std::filesystem::path package_file;
  std::string package_name;
  std::filesystem::path summary_path;

  bool operator==(const AppxPackageInstall&) const = default;
};

// Get-AppxPackage / Remove-AppxPackage by package name.
struct AppxPackageQuery {
  std::string package_name;

  bool operator==(const AppxPackageQuery&) const = default;
};
struct AppxPackageRemoval {
  std::string package_name;

  bool operator==(const AppxPackageRemoval&) const = default;
};

// explorer.exe shell:AppsFolder\<application user model id>.
struct StoreAppLaunch {
  std::string app_user_model_id;

  bool operator==(const StoreAppLaunch&) const = default;
};

// Expand-Archive into a staging folder that is emptied first, then the
// archive's own install script run from it with its arguments.
struct ArchiveInstall {
  std::filesystem::path archive;
  std::filesystem::path staging_dir;
  // The script's name at the top of the archive.
  std::string installer_script_name;
  std::vector<std::string> installer_arguments;

  bool operator==(const ArchiveInstall&) const = default;
};

// One folder appended to the user's PATH unless an entry already names it
// (letter case and trailing separators aside).
struct UserPathAppend {
  std::filesystem::path folder;

  bool operator==(const UserPathAppend&) const = default;
};

// Get-Process -Name ... | Where-Object ... | Stop-Process -Force. A process
// is stopped when its name is one of `names` and, when any pattern is given,
// its path matches one of `path_patterns` or its name one of `name_patterns`
// (PowerShell -like: `*` wildcards, letter case ignored). Only the user's own
// processes.
struct ProcessStop {
  std::vector<std::string> names;
  std::vector<std::string> path_patterns;
  std::vector<std::string> name_patterns;

  bool operator==(const ProcessStop&) const = default;
};

// Remove-Item -Recurse -Force of a folder, shim file or link when it exists;
// a missing target is not a failure. Guarded: never "/", the home folder, one
// of their ancestors, a relative or an empty path. A link at the target is
// unlinked, never recursed through, wherever it leads.
struct TreeRemoval {
  std::filesystem::path target;

  bool operator==(const TreeRemoval&) const = default;
};

// Get-ChildItem -Directory -Filter <name> -Recurse in `stage`, piped to
// Remove-Item: every folder called `folder_name` anywhere below `stage`,
// found and removed without following a link.
struct NamedFolderSweep {
  std::filesystem::path stage;
  std::string folder_name;

  bool operator==(const NamedFolderSweep&) const = default;
};

// What a TreeRemoval or a NamedFolderSweep did besides removing: the links
// it met at its targets, which only were unlinked.
struct TreeRemovalOutcome {
  KeptLinks kept_links;

  bool operator==(const TreeRemovalOutcome&) const = default;
};

// explorer.exe <setup program>: on this platform the program itself.
struct SetupProgram {
  std::filesystem::path program;

  bool operator==(const SetupProgram&) const = default;
};

class InstallerOperations {
 public:
  virtual ~InstallerOperations() = default;

  // Waited for; output captured for the market's install logs.
  virtual Result<ProcessOutput> add_appx_package(const AppxPackageInstall& install,
                                                 const WindowsCommand& windows_command) = 0;
  // The exit code: 0 when the package is installed for the user, else 2.
  virtual Result<int> query_appx_package(const AppxPackageQuery& query,
                                         const WindowsCommand& windows_command) = 0;
  // The exit code: 0 when the package is gone (or was never there). The
  // error side is the guard's refusal of its folder (kRefused), or the
  // first entry of it that could not be removed (kIo), the package still
  // registered: no script passes over either. Anything else there is a
  // program that could not be started.
  virtual Result<int> remove_appx_package(const AppxPackageRemoval& removal,
                                          const WindowsCommand& windows_command) = 0;
  // Starts the registered Store app and forgets it: its process id. An error
  // when no app is registered under the id (explorer.exe's exit code 1).
  virtual Result<uint32_t> launch_store_app(const StoreAppLaunch& launch,
                                            const WindowsCommand& windows_command) = 0;

  // Waited for; output captured for the market's install logs.
  virtual Result<ProcessOutput> expand_archive_and_install(
      const ArchiveInstall& install, const WindowsCommand& windows_command) = 0;

  // The exit code, 0 when the folder is on the user's PATH afterwards; a
  // refusal's words on standard error.
  virtual Result<ProcessOutput> append_user_path_entry(const UserPathAppend& append,
                                                       const WindowsCommand& windows_command) = 0;

  // The exit code; processes that cannot be stopped are passed over.
  virtual Result<int> stop_processes_by_name(const ProcessStop& stop,
                                             const WindowsCommand& windows_command) = 0;

  // The links it met. The error side is the guard's refusal (kRefused),
  // with nothing removed, or the first entry that could not be removed
  // (kIo): no script passes over either.
  virtual Result<TreeRemovalOutcome> remove_tree(const TreeRemoval& removal,
                                                 const WindowsCommand& windows_command) = 0;
  // As remove_tree, for every folder the sweep finds.
  virtual Result<TreeRemovalOutcome> remove_named_folders(const NamedFolderSweep& sweep,
                                                          const WindowsCommand& windows_command) = 0;

  // Runs a setup program to its end (deployment waits for it), output
  // captured.
  virtual Result<ProcessOutput> run_setup_program(const SetupProgram& setup,
                                                  const WindowsCommand& windows_command) = 0;
  // Starts a setup program and forgets it (reaped in the background): its
  // process id.
  virtual Result<uint32_t> launch_setup_program(const SetupProgram& setup,
                                                const WindowsCommand& windows_command) = 0;

  // The Windows build number as the query prints it on standard output; a
  // non-zero exit code or an error when the build cannot be learned.
  virtual Result<ProcessOutput> query_windows_build(const WindowsCommand& windows_command) = 0;
};

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_INSTALLER_OPERATIONS_H_
