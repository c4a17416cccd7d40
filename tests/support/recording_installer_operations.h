// A stand-in for the platform's installer operations that carries out
// nothing: it records every operation it is handed, with its typed arguments
// and the Windows command beside them, and answers with what the test set.
#ifndef TOVIMERA_TESTS_SUPPORT_RECORDING_INSTALLER_OPERATIONS_H_
#define TOVIMERA_TESTS_SUPPORT_RECORDING_INSTALLER_OPERATIONS_H_

#include <string>
#include <variant>
#include <vector>

#include "platform/installer_operations.h"

namespace tovimera::testing {

// The build-number query takes no typed arguments.
struct BuildQuery {
  bool operator==(const BuildQuery&) const = default;
};

using OperationArguments =
    std::variant<AppxPackageInstall, AppxPackageQuery, AppxPackageRemoval, StoreAppLaunch,
                 ArchiveInstall, UserPathAppend, ProcessStop, TreeRemoval, NamedFolderSweep,
                 SetupProgram, BuildQuery>;

struct RecordedOperation {
  // The interface method's name, e.g. "append_user_path_entry".
  std::string operation;
  OperationArguments arguments;
  WindowsCommand windows_command;
};

class RecordingInstallerOperations : public InstallerOperations {
 public:
  // Answers, by the kind of result an operation gives.
  Result<ProcessOutput> output_answer = ProcessOutput{};  // add, expand + install, run setup
  Result<int> exit_code_answer = 0;  // query, remove, PATH, stop
  Result<TreeRemovalOutcome> removal_answer = TreeRemovalOutcome{};  // remove tree, sweep
  Result<uint32_t> pid_answer = 4242u;  // Store launch, setup launch
  Result<ProcessOutput> build_query_answer = Error{"no build query on this platform"};

  std::vector<RecordedOperation> calls;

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
  Result<TreeRemovalOutcome> remove_tree(const TreeRemoval& removal,
                                         const WindowsCommand& windows_command) override;
  Result<TreeRemovalOutcome> remove_named_folders(const NamedFolderSweep& sweep,
                                                  const WindowsCommand& windows_command) override;
  Result<ProcessOutput> run_setup_program(const SetupProgram& setup,
                                          const WindowsCommand& windows_command) override;
  Result<uint32_t> launch_setup_program(const SetupProgram& setup,
                                        const WindowsCommand& windows_command) override;
  Result<ProcessOutput> query_windows_build(const WindowsCommand& windows_command) override;

  // The only call made; fails the test unless exactly one was recorded.
  const RecordedOperation& only_call() const;
};

}  // namespace tovimera::testing

#endif  // TOVIMERA_TESTS_SUPPORT_RECORDING_INSTALLER_OPERATIONS_H_
