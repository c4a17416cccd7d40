#include "market/claude_code_shim.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/file_copy.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "market/powershell_invocation.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

constexpr std::string_view kPosixShimName = "claude";
constexpr mode_t kShimMode = 0755;
constexpr std::string_view kPosixShimStart = "#!/bin/sh\nexec '";
constexpr std::string_view kPosixShimEnd = "' \"$@\"\n";
// Far above any shim; a larger file is not one.
constexpr uint64_t kShimSizeCap = 64 * 1024;

bool attributes_readable(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// The path's folder, created with its missing parents. A bare file name lies
// in the working folder, which exists.
Status create_parent_dir(const fs::path& path) {
  if (path.empty() || !path.has_relative_path()) {
    return Error{path_text(path) + " has no parent directory"};
  }
  const fs::path parent = path.parent_path();
  if (parent.empty()) return ok_status();
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return Error{io_error_text(error)};
  return ok_status();
}

fs::path posix_shim_beside(const fs::path& cmd_shim) {
  return cmd_shim.parent_path() / kPosixShimName;
}

Status write_shim(const fs::path& cmd_shim, std::string_view executable_path) {
  std::string script = claude_posix_shim_text(executable_path);
  // The writer ends every file with the line feed itself.
  script.pop_back();
  for (const fs::path& file : {cmd_shim, posix_shim_beside(cmd_shim)}) {
    // Every status rescan comes here: a shim already in place stays untouched.
    if (Status written = write_text_if_changed(file, script, kShimMode); !written) return written;
  }
  return ok_status();
}

// Copies both files of the shim at `from` to `to`.
Status mirror_shim(const fs::path& from, const fs::path& to) {
  const std::array<std::pair<fs::path, fs::path>, 2> copies = {
      std::pair{from, to}, std::pair{posix_shim_beside(from), posix_shim_beside(to)}};
  for (const auto& [source, target] : copies) {
    if (Status copied = copy_file_if_changed(source, target); !copied) {
      return Error{"failed to mirror " + path_text(source) + " to " + path_text(target) + ": " +
                   copied.error()};
    }
  }
  return ok_status();
}

bool same_file_by_text(const fs::path& a, const fs::path& b) {
  return normalize_path_for_compare(a) == normalize_path_for_compare(b);
}

std::optional<fs::path> windows_apps_dir() {
  const std::optional<std::string> local = raw_env("LOCALAPPDATA");
  if (!local) return std::nullopt;
  return fs::path(*local) / "Microsoft" / "WindowsApps";
}

// The Store's WindowsApps folder is on every user's PATH: a copy there makes
// the shim callable before a new PATH entry takes effect.
Status mirror_into_windows_apps(const fs::path& shim) {
  const std::optional<fs::path> windows_apps = windows_apps_dir();
  if (!windows_apps) return ok_status();
  const fs::path copy = *windows_apps / kClaudeShimFileName;
  const fs::path source = shim.parent_path() / kClaudeShimFileName;
  if (!attributes_readable(*windows_apps) || !attributes_readable(source) ||
      same_file_by_text(copy, source)) {
    return ok_status();
  }
  return mirror_shim(source, copy);
}

Status add_shim_folder_to_user_path(InstallerOperations& operations, const fs::path& shim) {
  const fs::path folder = shim.parent_path();
  const Result<int> exit_code = operations.append_user_path_entry(
      UserPathAppend{folder}, powershell_command(user_path_script(path_text(folder))));
  const auto failed = [](const std::string& reason) {
    return Error{"failed to update user PATH for Claude Code shim: " + reason};
  };
  if (!exit_code) return failed(exit_code.error());
  if (*exit_code != 0) return failed(exit_status_text(*exit_code));
  return ok_status();
}

Status mirror_into_user_bin(const fs::path& shim) {
  const fs::path copy = managed_bin_dir() / kClaudeShimFileName;
  if (same_file_by_text(copy, shim)) return ok_status();
  if (Status created = create_parent_dir(copy); !created) return created;
  return mirror_shim(shim, copy);
}

}  // namespace

fs::path appdata_bin_dir() { return local_tovimera_dir_or_data_dir() / "bin"; }

fs::path managed_bin_dir() {
  if (std::optional<std::string> configured = raw_env("TOVIMERA_BIN_DIR")) return *configured;
  if (std::optional<std::string> profile = raw_env("USERPROFILE")) {
    return fs::path(*profile) / ".tovimera" / "bin";
  }
  if (std::optional<std::string> home = raw_env("HOME")) {
    return fs::path(*home) / ".tovimera" / "bin";
  }
  return appdata_bin_dir();
}

std::string claude_cmd_shim_text(std::string_view executable_path) {
  return "@echo off\r\n\"" + escape_by_doubling(executable_path, '%') + "\" %*\r\n";
}

std::string claude_posix_shim_text(std::string_view executable_path) {
  // Inside single quotes the shell takes every byte as it is; a quote of the
  // path itself ends the literal, is written escaped, and opens a new one.
  std::string quoted = "'";
  for (const char c : executable_path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted += "'";
  return "#!/bin/sh\nexec " + quoted + " \"$@\"\n";
}

bool is_claude_posix_shim_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const Result<std::string> text = read_regular_file(path, kShimSizeCap);
  if (!text || text->size() < kPosixShimStart.size() + kPosixShimEnd.size()) return false;
  return text->starts_with(kPosixShimStart) && text->ends_with(kPosixShimEnd);
}

std::vector<fs::path> claude_code_shim_files() {
  std::vector<fs::path> folders = {appdata_bin_dir()};
  if (std::optional<fs::path> windows_apps = windows_apps_dir()) folders.push_back(*windows_apps);
  folders.push_back(managed_bin_dir());
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    for (std::string_view name : kClaudeShimFileNames) {
      const fs::path file = folder / name;
      const bool listed = std::any_of(files.begin(), files.end(), [&](const fs::path& other) {
        return same_file_by_text(file, other);
      });
      if (!listed) files.push_back(file);
    }
  }
  return files;
}

std::string user_path_script(std::string_view target) {
  return "$ErrorActionPreference = 'Stop'; $target = '" + escape_by_doubling(target, '\'') +
         "'; $current = [Environment]::GetEnvironmentVariable('Path', 'User'); if "
         "([string]::IsNullOrWhiteSpace($current)) { $current = '' }; $parts = $current -split "
         "';' | Where-Object { $_ -ne '' }; if (-not ($parts | Where-Object { $_.TrimEnd('\\') "
         "-ieq $target.TrimEnd('\\') })) { $next = if ($current.Trim().Length -eq 0) { $target } "
         "else { $current.TrimEnd(';') + ';' + $target }; "
         "[Environment]::SetEnvironmentVariable('Path', $next, 'User') }";
}

Result<std::optional<fs::path>> install_claude_code_shim(InstallerOperations& operations,
                                                         const ManagedAppBundleStatus& status) {
  if (status.app_id != "claude_code" || !status.installed || !status.verified) {
    return std::optional<fs::path>();
  }
  if (!status.executable_path) return Error{"Claude Code executable path is missing"};
  const fs::path shim = appdata_bin_dir() / kClaudeShimFileName;
  if (Status created = create_parent_dir(shim); !created) return std::move(created).take_error();
  if (Status written = write_shim(shim, *status.executable_path); !written) {
    return std::move(written).take_error();
  }
  if (!env_flag_truthy("TOVIMERA_SKIP_USER_PATH_UPDATE")) {
    if (Status mirrored = mirror_into_windows_apps(shim); !mirrored) {
      return std::move(mirrored).take_error();
    }
    if (Status added = add_shim_folder_to_user_path(operations, shim); !added) {
      return std::move(added).take_error();
    }
  }
  if (!env_flag_truthy("TOVIMERA_SKIP_USER_BIN_SHIM")) {
    if (Status mirrored = mirror_into_user_bin(shim); !mirrored) {
      return std::move(mirrored).take_error();
    }
  }
  return std::optional<fs::path>(shim);
}

}  // namespace tovimera
