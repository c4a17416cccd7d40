#include "market/claude_code_shim.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/ascii_case.h"
#include "common/env.h"
#include "common/file_copy.h"
#include "common/io_error.h"
#include "common/managed_file_writer.h"
#include "common/paths.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "market/app_catalogue.h"
#include "market/powershell_invocation.h"
#include "platform/process.h"
#include "platform/real_location.h"

namespace fs = std::filesystem;

namespace tovimera {
namespace {

constexpr std::string_view kPosixShimName = "claude";
constexpr mode_t kShimMode = 0755;
constexpr std::string_view kPosixShimStart = "#!/bin/sh\nexec '";
constexpr std::string_view kPosixShimEnd = "' \"$@\"\n";
constexpr std::string_view kEscapedQuote = "'\\''";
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

// Shim places found holding the user's own file, when the caller asks.
class KeptPlaces {
 public:
  KeptPlaces(ClaudeShimPrograms programs, std::vector<fs::path>* kept)
      : programs_(std::move(programs)), kept_(kept) {}

  bool users_file_at(const fs::path& place) const {
    return shim_place_holds_users_file(place, programs_);
  }

  // True, and the place noted, when it is the user's and must stay.
  bool keep(const fs::path& place) {
    if (!users_file_at(place)) return false;
    if (kept_ != nullptr) kept_->push_back(place);
    return true;
  }

 private:
  ClaudeShimPrograms programs_;
  std::vector<fs::path>* kept_;
};

Error users_file_at_shim(const fs::path& shim) {
  return Error{ErrorCode::kRefused, path_text(shim) +
                                        " is the user's own file, not a TOVIMERA shim; it was "
                                        "left in place"};
}

// The shim is what Claude Code is started through: a user's file in its
// place stops the install. Beside it, a user's `claude` only stays.
Status write_shim(const fs::path& cmd_shim, std::string_view executable_path, KeptPlaces& kept) {
  if (kept.users_file_at(cmd_shim)) return users_file_at_shim(cmd_shim);
  std::string script = claude_posix_shim_text(executable_path);
  // The writer ends every file with the line feed itself.
  script.pop_back();
  for (const fs::path& file : {cmd_shim, posix_shim_beside(cmd_shim)}) {
    if (kept.keep(file)) continue;
    // Every status rescan comes here: a shim already in place stays untouched.
    if (Status written =
            write_text_if_changed(file, script, kShimMode, LinkAtPath::kReplaceLink);
        !written) {
      return write_failure(file, std::move(written).take_error());
    }
  }
  return ok_status();
}

// Copies both files of the shim at `from` to `to`; the copy replaces a link
// in its place (never writing where it points) and passes over the user's
// own files, at either end: a user's `claude` beside the shim is not copied.
Status mirror_shim(const fs::path& from, const fs::path& to, KeptPlaces& kept) {
  const std::array<std::pair<fs::path, fs::path>, 2> copies = {
      std::pair{from, to}, std::pair{posix_shim_beside(from), posix_shim_beside(to)}};
  for (const auto& [source, target] : copies) {
    if (kept.users_file_at(source) || kept.keep(target)) continue;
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
Status mirror_into_windows_apps(const fs::path& shim, KeptPlaces& kept) {
  const std::optional<fs::path> windows_apps = windows_apps_dir();
  if (!windows_apps) return ok_status();
  const fs::path copy = *windows_apps / kClaudeShimFileName;
  const fs::path source = shim.parent_path() / kClaudeShimFileName;
  if (!attributes_readable(*windows_apps) || !attributes_readable(source) ||
      same_file_by_text(copy, source)) {
    return ok_status();
  }
  return mirror_shim(source, copy, kept);
}

Status add_shim_folder_to_user_path(InstallerOperations& operations, const fs::path& shim) {
  const fs::path folder = shim.parent_path();
  const Result<ProcessOutput> ran = operations.append_user_path_entry(
      UserPathAppend{folder}, powershell_command(user_path_script(path_text(folder))));
  const auto failed = [](const std::string& reason) {
    return Error{"failed to update user PATH for Claude Code shim: " + reason};
  };
  if (!ran) return failed(ran.error());
  if (ran->exit_code == 0) return ok_status();
  // The exit code alone would hide why the folder was refused.
  const std::string error_output = lossy_utf8(ran->standard_error);
  const std::string_view words = trim_white_space(error_output);
  std::string reason = exit_status_text(ran->exit_code);
  if (!words.empty()) reason += ": " + std::string(words);
  return failed(reason);
}

Status mirror_into_user_bin(const fs::path& shim, KeptPlaces& kept) {
  const fs::path copy = managed_bin_dir() / kClaudeShimFileName;
  if (same_file_by_text(copy, shim)) return ok_status();
  if (Status created = create_parent_dir(copy); !created) return created;
  return mirror_shim(shim, copy, kept);
}

// Whether the file a link leads to is a program other than our shim.
bool links_to_users_program(const fs::path& link, const ClaudeShimPrograms& programs) {
  struct stat target {};
  if (::stat(link.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  if ((target.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) return false;
  const Result<fs::path> linked = linked_file(link);
  return linked && !is_claude_posix_shim_file(*linked, programs);
}

// The program a shim's text starts, when the text is exactly the shim this
// system writes for it: a wrapper of the same shape with anything else in
// it (more lines, other quoting) is not one.
std::optional<std::string> shim_text_program(std::string_view text) {
  if (text.size() < kPosixShimStart.size() + kPosixShimEnd.size() ||
      !text.starts_with(kPosixShimStart) || !text.ends_with(kPosixShimEnd)) {
    return std::nullopt;
  }
  const std::string_view quoted = text.substr(
      kPosixShimStart.size(), text.size() - kPosixShimStart.size() - kPosixShimEnd.size());
  std::string program;
  for (size_t at = 0; at < quoted.size();) {
    if (quoted.substr(at).starts_with(kEscapedQuote)) {
      program.push_back('\'');
      at += kEscapedQuote.size();
    } else {
      program.push_back(quoted[at++]);
    }
  }
  if (claude_posix_shim_text(program) != text) return std::nullopt;
  return program;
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

ClaudeShimPrograms ClaudeShimPrograms::managed() {
  ClaudeShimPrograms programs;
  if (Result<ManagedBundleSpec> spec = market_bundle_spec("claude_code", /*enabled=*/true)) {
    programs.bundle_cache_ = std::move(spec->install_dir);
  }
  return programs;
}

ClaudeShimPrograms ClaudeShimPrograms::installing(std::string executable) {
  ClaudeShimPrograms programs = managed();
  programs.executable_ = std::move(executable);
  return programs;
}

bool ClaudeShimPrograms::includes(std::string_view program) const {
  if (executable_ && *executable_ == program) return true;
  // Judged where both really are, never by their text.
  return bundle_cache_ && lies_inside(fs::path(program), *bundle_cache_);
}

bool is_claude_posix_shim_file(const fs::path& path, const ClaudeShimPrograms& programs) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const Result<std::string> text = read_regular_file(path, kShimSizeCap);
  if (!text) return false;
  const std::optional<std::string> program = shim_text_program(*text);
  return program && programs.includes(*program);
}

bool shim_place_holds_users_file(const fs::path& place, const ClaudeShimPrograms& programs) {
  struct stat entry {};
  if (::lstat(place.c_str(), &entry) != 0) return false;
  if (S_ISLNK(entry.st_mode)) return links_to_users_program(place, programs);
  return S_ISREG(entry.st_mode) && !is_claude_posix_shim_file(place, programs);
}

std::vector<fs::path> shim_places_kept_for_user() {
  const ClaudeShimPrograms programs = ClaudeShimPrograms::managed();
  std::vector<fs::path> kept;
  for (const fs::path& place : claude_code_shim_files()) {
    if (shim_place_holds_users_file(place, programs)) kept.push_back(place);
  }
  return kept;
}

std::optional<std::string> kept_user_files_note(const std::vector<fs::path>& kept) {
  if (kept.empty()) return std::nullopt;
  std::string note = "已保留用户自己的文件，未替换为托米拉的命令：";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) note += "、";
    note += path_text(kept[i]);
  }
  return note;
}

std::string users_file_kept_text(const fs::path& place) {
  return "left " + path_text(place) + " in place: it is the user's own file, not a TOVIMERA shim";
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
                                                         const ManagedAppBundleStatus& status,
                                                         std::vector<fs::path>* kept) {
  if (status.app_id != "claude_code" || !status.installed || !status.verified) {
    return std::optional<fs::path>();
  }
  if (!status.executable_path) return Error{"Claude Code executable path is missing"};
  KeptPlaces kept_places(ClaudeShimPrograms::installing(*status.executable_path), kept);
  const fs::path shim = appdata_bin_dir() / kClaudeShimFileName;
  if (Status created = create_parent_dir(shim); !created) return std::move(created).take_error();
  if (Status written = write_shim(shim, *status.executable_path, kept_places); !written) {
    return std::move(written).take_error();
  }
  if (!env_flag_truthy("TOVIMERA_SKIP_USER_PATH_UPDATE")) {
    if (Status mirrored = mirror_into_windows_apps(shim, kept_places); !mirrored) {
      return std::move(mirrored).take_error();
    }
    if (Status added = add_shim_folder_to_user_path(operations, shim); !added) {
      return std::move(added).take_error();
    }
  }
  if (!env_flag_truthy("TOVIMERA_SKIP_USER_BIN_SHIM")) {
    if (Status mirrored = mirror_into_user_bin(shim, kept_places); !mirrored) {
      return std::move(mirrored).take_error();
    }
  }
  return std::optional<fs::path>(shim);
}

}  // namespace tovimera
