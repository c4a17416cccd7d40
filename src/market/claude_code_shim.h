// Claude Code arrives as one verified executable that nothing installs. To
// make it callable as `claude` from any terminal, the system writes a command
// shim that starts the executable with all arguments passed on, puts the
// shim's folder on the user's PATH and copies the shim into two more folders.
//
// The Windows shim is a two-line `claude.cmd`. On this platform the file of
// that name holds an executable POSIX script instead, and the same script is
// written beside it as `claude`, the name a terminal calls; wherever a
// `claude.cmd` goes, its `claude` goes with it.
#ifndef TOVIMERA_MARKET_CLAUDE_CODE_SHIM_H_
#define TOVIMERA_MARKET_CLAUDE_CODE_SHIM_H_

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "market/bundle_status.h"
#include "platform/installer_operations.h"

namespace tovimera {

inline constexpr std::string_view kClaudeShimFileName = "claude.cmd";
// Every file one shim consists of here: uninstall removes them all.
inline constexpr std::array<std::string_view, 2> kClaudeShimFileNames = {"claude.cmd", "claude"};

// LOCALAPPDATA/TOVIMERA/bin, else USERPROFILE/AppData/Local/TOVIMERA/bin,
// else the home folder's .tovimera/bin. Variables count when set, even
// empty, and are used untrimmed. Nothing is created.
std::filesystem::path appdata_bin_dir();

// TOVIMERA_BIN_DIR itself, else USERPROFILE/.tovimera/bin, else
// HOME/.tovimera/bin, else appdata_bin_dir. Nothing is created.
std::filesystem::path managed_bin_dir();

// The Windows shim: "@echo off", CRLF, the quoted executable path with every
// "%" doubled, " %*", CRLF.
std::string claude_cmd_shim_text(std::string_view executable_path);

// The shim written here: a POSIX script that execs the executable (quoted
// for the shell, a "'" in the path included) with the shim's arguments.
std::string claude_posix_shim_text(std::string_view executable_path);

// What the shims of this system start: a program inside the managed Claude
// Code bundle cache as configured now (any version prepared there, so a
// shim of an earlier version is still ours) and, while an install writes
// the shims, the verified executable it writes them for. A file of the
// shim's shape that starts anything else is the user's.
class ClaudeShimPrograms {
 public:
  // The bundle cache's programs alone: what uninstall and the install's
  // record go by.
  static ClaudeShimPrograms managed();
  // Those and `executable`, the program an install writes the shims for.
  static ClaudeShimPrograms installing(std::string executable);

  bool includes(std::string_view program) const;

 private:
  std::optional<std::filesystem::path> bundle_cache_;
  std::optional<std::string> executable_;
};

// Whether the file is a shim of this system: a regular file whose text is
// exactly claude_posix_shim_text of a program in `programs`. Uninstall
// removes such a file wherever it lies, and never a `claude` of the user's
// own that shares the name or even the shape. Links are not followed.
bool is_claude_posix_shim_file(const std::filesystem::path& path,
                               const ClaudeShimPrograms& programs);

// Whether a shim place holds the user's own file, which the shim never
// replaces: a regular file that is no shim of ours, or a link to a program
// that is none (the way a `claude` installed by other means is linked into a
// bin folder). Nothing there, our shim, a folder, or a link to anything else
// (a data file, nothing) is no user's file: the shim takes such a place, a
// link giving way to it, and whatever a link names is never written.
bool shim_place_holds_users_file(const std::filesystem::path& place,
                                 const ClaudeShimPrograms& programs);

// The places of claude_code_shim_files that hold the user's own file, by
// ClaudeShimPrograms::managed.
std::vector<std::filesystem::path> shim_places_kept_for_user();

// "已保留用户自己的文件，未替换为托米拉的命令：" and the places joined by
// "、"; nothing when there are none. Install and uninstall records end
// with it, so the user knows why such a command is still theirs.
std::optional<std::string> kept_user_files_note(const std::vector<std::filesystem::path>& kept);

// "left <place> in place: it is the user's own file, not a TOVIMERA shim".
std::string users_file_kept_text(const std::filesystem::path& place);

// Every place a shim file may have been written, both file names in each:
// appdata_bin_dir, the WindowsApps copy (when LOCALAPPDATA is set) and
// managed_bin_dir, duplicates dropped. Nothing is examined.
std::vector<std::filesystem::path> claude_code_shim_files();

// The PowerShell script that appends `target` to the user-scope Path unless
// an entry already names it (letter case and trailing "\" aside).
std::string user_path_script(std::string_view target);

// Writes the shim for a verified Claude Code bundle and returns its path
// (appdata_bin_dir/claude.cmd); nothing for any other status. Unless
// switched off it also copies the shim into WindowsApps and puts its folder
// on the user PATH (TOVIMERA_SKIP_USER_PATH_UPDATE), and copies it into
// managed_bin_dir (TOVIMERA_SKIP_USER_BIN_SHIM). A shim place that holds the
// user's own file is left as it is and, when `kept` is given, added to it.
// Errors: "Claude Code executable path is missing", "<path> has no parent
// directory", "<path> is the user's own file, not a TOVIMERA shim; it was
// left in place" (for the shim itself), "failed to write <shim file>: <io
// error text>", "failed to mirror <from> to <to>: <error>", "failed to
// update user PATH for Claude Code shim: <error>" (a refusal's words after
// the exit code). What was written before an error stays.
Result<std::optional<std::filesystem::path>> install_claude_code_shim(
    InstallerOperations& operations, const ManagedAppBundleStatus& status,
    std::vector<std::filesystem::path>* kept = nullptr);

}  // namespace tovimera

#endif  // TOVIMERA_MARKET_CLAUDE_CODE_SHIM_H_
