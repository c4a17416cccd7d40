/*
 * Implements each installer operation by appending a record to `calls` and then returning the
 * answer field the test set for that kind of result. A record holds the operation's name, its
 * typed arguments wrapped in the OperationArguments variant, and the Windows command. Nothing is
 * run, so a test sets an answer field before the call and reads `calls` after it. The user-path
 * append is answered from the exit-code field and turned into a process output. only_call checks
 * that exactly one operation was recorded and returns the first.
 */
#include "support/recording_installer_operations.h"

#include <gtest/gtest.h>

namespace tovimera::testing {
namespace {

// Every override goes through here. The record is appended before the answer is returned, so an
// error answer still leaves a trace in `calls`. The answer is returned by value, so the same field
// answers every later call unchanged.
template <typename Answer>
Answer record(std::vector<RecordedOperation>& calls, std::string operation,
              OperationArguments arguments, const WindowsCommand& windows_command,
              const Answer& answer) {
  // Each typed argument struct converts to its alternative of the variant at the call site; the
  // variant and the name then move into the record.
  calls.push_back(RecordedOperation{std::move(operation), std::move(arguments), windows_command});
  return answer;
}

}  // namespace

Result<ProcessOutput> RecordingInstallerOperations::add_appx_package(
    const AppxPackageInstall& install, const WindowsCommand& windows_command) {
  return record(calls, "add_appx_package", install, windows_command, output_answer);
}

Result<int> RecordingInstallerOperations::query_appx_package(
    const AppxPackageQuery& query, const WindowsCommand& windows_command) {
  return record(calls, "query_appx_package", query, windows_command, exit_code_answer);
}

Result<int> RecordingInstallerOperations::remove_appx_package(
    const AppxPackageRemoval& removal, const WindowsCommand& windows_command) {
  return record(calls, "remove_appx_package", removal, windows_command, exit_code_answer);
}

Result<uint32_t> RecordingInstallerOperations::launch_store_app(
    const StoreAppLaunch& launch, const WindowsCommand& windows_command) {
  return record(calls, "launch_store_app", launch, windows_command, pid_answer);
}

Result<ProcessOutput> RecordingInstallerOperations::expand_archive_and_install(
    const ArchiveInstall& install, const WindowsCommand& windows_command) {
  return record(calls, "expand_archive_and_install", install, windows_command, output_answer);
}

Result<ProcessOutput> RecordingInstallerOperations::append_user_path_entry(
    const UserPathAppend& append, const WindowsCommand& windows_command) {
  Result<int> exit_code =
      record(calls, "append_user_path_entry", append, windows_command, exit_code_answer);
  // An error in exit_code_answer passes through as this operation's error. Otherwise the exit code
  // becomes a process output with both text fields empty: an answer of 3 gives ProcessOutput{3,
  // "", ""}.
  if (!exit_code) return std::move(exit_code).take_error();
  return ProcessOutput{*exit_code, "", ""};
}

Result<int> RecordingInstallerOperations::stop_processes_by_name(
    const ProcessStop& stop, const WindowsCommand& windows_command) {
  return record(calls, "stop_processes_by_name", stop, windows_command, exit_code_answer);
}

Result<TreeRemovalOutcome> RecordingInstallerOperations::remove_tree(
    const TreeRemoval& removal, const WindowsCommand& windows_command) {
  return record(calls, "remove_tree", removal, windows_command, removal_answer);
}

Result<TreeRemovalOutcome> RecordingInstallerOperations::remove_named_folders(
    const NamedFolderSweep& sweep, const WindowsCommand& windows_command) {
  return record(calls, "remove_named_folders", sweep, windows_command, removal_answer);
}

Result<ProcessOutput> RecordingInstallerOperations::run_setup_program(
    const SetupProgram& setup, const WindowsCommand& windows_command) {
  return record(calls, "run_setup_program", setup, windows_command, output_answer);
}

Result<uint32_t> RecordingInstallerOperations::launch_setup_program(
    const SetupProgram& setup, const WindowsCommand& windows_command) {
  return record(calls, "launch_setup_program", setup, windows_command, pid_answer);
}

Result<ProcessOutput> RecordingInstallerOperations::query_windows_build(
    const WindowsCommand& windows_command) {
  // The build query has no typed arguments, so an empty BuildQuery fills the variant and tests can
  // still compare the record's arguments. Its default answer is an error, not an output.
  return record(calls, "query_windows_build", BuildQuery{}, windows_command, build_query_answer);
}

const RecordedOperation& RecordingInstallerOperations::only_call() const {
  // EXPECT_EQ rather than an assertion, so the method still returns a reference when the count is
  // wrong. With no calls it returns the static "(none)" record, so callers never read an empty
  // vector. With several calls it returns the first.
  EXPECT_EQ(calls.size(), 1u);
  static const RecordedOperation kNone{"(none)", BuildQuery{}, {}};
  return calls.empty() ? kNone : calls.front();
}

}  // namespace tovimera::testing
