// The two installer scripts of the market as this platform runs them: the
// Store package install and the archive install. Each answers as its
// PowerShell script would (exit code, standard output and error, and for the
// Store package the one-line summary file), because the market reads those
// answers, not how the work was done.
#ifndef TOVIMERA_PLATFORM_INSTALLER_SCRIPT_RUNS_H_
#define TOVIMERA_PLATFORM_INSTALLER_SCRIPT_RUNS_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tovimera {

// The oldest Windows build the Store package supports.
inline constexpr uint32_t kStorePackageMinimumBuild = 19041;

// A Windows build number as written: an unsigned 32-bit decimal, ASCII
// digits with one optional leading "+", no "-", no blanks.
std::optional<uint32_t> parse_windows_build_number(std::string_view text);

// The Windows build this platform reports: none, unless
// TOVIMERA_WINDOWS_BUILD_NUMBER holds an unsigned 32-bit number (an optional
// leading "+", white space around it trimmed).
std::optional<uint32_t> reported_windows_build();

struct StorePackageInstallRun {
  std::filesystem::path package_file;
  // The name the package is looked up by before and after the install.
  std::string package_name;
  std::filesystem::path summary_path;
  std::string host_architecture;
};

// Creates the summary's folder; a missing package file ends with exit code
// 1 and "App package not found: <path>" on standard error (no summary).
// Otherwise the summary is written and also printed: a reported build below
// 19041 refuses (exit 1); a package already registered under the name, or
// one registered now, succeeds (exit 0, "... installed: <full name>"); a
// failed registration gives exit 1 and "Add-AppxPackage failed: <reason>".
ProcessOutput run_store_package_install(const StorePackageInstallRun& run);

struct ArchiveInstallRun {
  std::filesystem::path archive;
  // Emptied (guarded removal), then refilled from the archive.
  std::filesystem::path staging_dir;
  std::string script_name;
  std::vector<std::string> script_arguments;
  // Standard error when the archive has no such script at its top.
  std::string missing_script_text;
};

// Unpacks the archive securely into the staging folder and runs its script
// there as a POSIX shell script with the arguments, waiting for it with its
// output captured: its answer is the run's answer. A failed step before the
// script ends with exit code 1 and the reason on standard error.
ProcessOutput run_archive_install(const ArchiveInstallRun& run);

}  // namespace tovimera

#endif  // TOVIMERA_PLATFORM_INSTALLER_SCRIPT_RUNS_H_
