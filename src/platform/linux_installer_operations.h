// The installer operations carried out on Linux: the Store package registry
// for Appx add, query, remove and Store launch, secure archive expansion with
// the archive's script run as a POSIX script, the environment.d user PATH,
// process stops through /proc, the guarded removal, setup programs run
// directly, and a Windows build that is known only when the override names it.
// The Windows command each call carries is not run; it stays for logs.
#ifndef TOVIMERA_PLATFORM_LINUX_INSTALLER_OPERATIONS_H_
#define TOVIMERA_PLATFORM_LINUX_INSTALLER_OPERATIONS_H_

#include <chrono>
#include <string>

#include "platform/installer_operations.h"

namespace tovimera {

class LinuxInstallerOperations : public InstallerOperations {
 public:
  // `host_architecture` in Store words ("x64", "arm64"): the bundle package
  // to register; empty means this machine's.
  explicit LinuxInstallerOperations(std::string host_architecture = "",
                                    std::chrono::milliseconds stop_grace = std::chrono::seconds(3));

  Result<ProcessOutput> add_appx_package(const AppxPackageInstall& install,
                                         const WindowsCommand& windows_command) override;
  Result<int> query_appx_package(const AppxPackageQuery& query,
                                 const WindowsCommand& windows_command) override;
  Result<int> remove_appx_package(const AppxPackageRemoval& removal,
                                  const WindowsCommand& windows_command) override;
  Result<uint32_t> launch_store_app(const StoreAppLaunch& launch,
                                    const WindowsCommand& windows_command) override;
  Result<ProcessOutput> expand_archive_and_install(const ArchiveInstall& install,
                                                   const WindowsCommand& windows_command) override;
  Result<ProcessOutput> append_user_path_entry(const UserPathAppend& append,
                                               const WindowsCommand& windows_command) override;
  Result<int> stop_processes_by_name(const ProcessStop& stop,
                                     const WindowsCommand& windows_command) override;
  Result<TreeRemovalOutcome> remove_named_folders(const NamedFolderSweep& sweep,
                                                  const WindowsCommand& windows_command) override;
  Result<TreeRemovalOutcome> remove_tree(const TreeRemoval& removal,
                                         const WindowsCommand& windows_command) override;
  Result<ProcessOutput> run_setup_program(const SetupProgram& setup,
                                          const WindowsCommand& windows_command) override;
  Result<uint32_t> launch_setup_program(const SetupProgram& setup,
                                        const WindowsCommand& windows_command) override;
  Result<ProcessOutput> query_windows_build(const WindowsCommand& windows_command) override;

 private:
  std::string host_architecture_;
  std::chrono::milliseconds stop_grace_;
};

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_LINUX_INSTALLER_OPERATIONS_H_
