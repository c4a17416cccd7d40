/*
 * Carries out the Store package install and the archive install on this platform and shapes each
 * result as the matching script's exit code and output. Failures before the real work go through
 * failed(), exit code 1 with the reason on standard error. Every Store install outcome after the
 * package file is found goes through summarised(), which writes the summary file before printing.
 * The build number comes from an environment variable and is parsed strictly; a known build below
 * the minimum stops the install before anything is registered.
 */
#include "platform/installer_script_runs.h"

#include <charconv>
#include <system_error>

#include "common/env.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "platform/appx_registry.h"
#include "platform/archive_expansion.h"
#include "platform/guarded_removal.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

// The exit code is always 1, and a newline is appended so the reason ends as a script's error line
// would.
ProcessOutput failed(std::string reason) { return ProcessOutput{1, "", std::move(reason) + "\n"}; }

// A registry error and an unregistered name both give nullopt, so callers treat an unreadable
// registry as "not installed".
std::optional<std::string> registered_full_name(const std::string& package_name) {
  Result<std::optional<AppxRegistration>> found = appx_registry_query(package_name);
  if (!found.ok() || !found->has_value()) return std::nullopt;
  return (*found)->package_full_name;
}

// The summary is written, then printed on the stream that fits the exit code.
// The log is the system's own: a link in its place gives way to it.
ProcessOutput summarised(const fs::path& summary_path, const std::string& summary, int exit_code) {
  // If the write fails, its error replaces the summary on standard error. The exit code passed in
  // picks the stream: 0 puts the summary on standard output; anything else returns exit code 1
  // with the summary on standard error.
  Status written =
      write_text_atomically(summary_path, summary, kPlainFileMode, LinkAtPath::kReplaceLink);
  if (!written) return failed(written.error());
  if (exit_code == 0) return ProcessOutput{0, summary + "\n", ""};
  return failed(summary);
}

}  // namespace

// Traced: "+19041" gives 19041; "+" is empty after the sign; "-5", " 7" and "19041 " stop
// from_chars early or fail; "4294967296" overflows and gives result_out_of_range.
std::optional<uint32_t> parse_windows_build_number(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t build = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), build);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return build;
}

std::optional<uint32_t> reported_windows_build() {
  std::optional<std::string> text = optional_env("TOVIMERA_WINDOWS_BUILD_NUMBER");
  if (!text) return std::nullopt;
  return parse_windows_build_number(*text);
}

ProcessOutput run_store_package_install(const StorePackageInstallRun& run) {
  std::error_code error;
  // A failed check in exists() also reads as "not found"; no summary is written on either early
  // return.
  fs::create_directories(run.summary_path.parent_path(), error);
  if (error) return failed(io_error_text(error));
  if (!fs::exists(run.package_file, error)) {
    return failed("App package not found: " + path_text(run.package_file));
  }
  const std::optional<uint32_t> build = reported_windows_build();
  // A build of 0 is treated as unknown and does not refuse; 18363 refuses, 19041 passes.
  if (build && *build > 0 && *build < kStorePackageMinimumBuild) {
    return summarised(run.summary_path,
                      "Codex Store package requires Windows 10 2004 / build 19041 or later; current build: " +
                          std::to_string(*build),
                      1);
  }
  if (std::optional<std::string> existing = registered_full_name(run.package_name)) {
    return summarised(run.summary_path, "Codex Store package already installed: " + *existing, 0);
  }
  Result<AppxRegistration> added = appx_registry_add(run.package_file, run.host_architecture);
  // Looked up whatever the add returned, so a package that appears despite an error from the add
  // still counts as installed.
  const std::optional<std::string> installed = registered_full_name(run.package_name);
  if (added.ok()) {
    return summarised(run.summary_path,
                      installed ? "Codex Store package installed: " + *installed
                                : "Codex Store package install command completed; package not yet visible "
                                  "to current user",
                      0);
  }
  if (installed) {
    return summarised(run.summary_path, "Codex Store package is available after Appx warning: " + *installed +
                                            "; original warning: " + added.error(),
                      0);
  }
  return summarised(run.summary_path, "Add-AppxPackage failed: " + added.error(), 1);
}

ProcessOutput run_archive_install(const ArchiveInstallRun& run) {
  std::error_code error;
  // symlink_status sees a link, even a dangling one, at the staging path, so it goes to the
  // guarded removal rather than being followed.
  if (fs::exists(fs::symlink_status(run.staging_dir, error))) {
    Result<KeptLinks> removed = remove_tree_guarded(run.staging_dir);
    if (!removed) return failed(removed.error());
  }
  fs::create_directories(run.staging_dir, error);
  if (error) return failed(io_error_text(error));
  Status expanded = expand_archive_securely(run.archive, run.staging_dir);
  if (!expanded) return failed(expanded.error());
  const fs::path script = run.staging_dir / run.script_name;
  // A link named like the script is not a regular file here, so it is reported with the
  // missing-script text.
  if (!fs::is_regular_file(fs::symlink_status(script, error))) return failed(run.missing_script_text);
  // Run through /bin/sh, so the script needs no execute permission.
  std::vector<std::string> command = {"/bin/sh", script.string()};
  command.insert(command.end(), run.script_arguments.begin(), run.script_arguments.end());
  Result<ProcessOutput> output = run_captured(command);
  if (!output) return failed(output.error());
  return std::move(*output);
}

}  // namespace tovimera
