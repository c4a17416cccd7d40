/*
 * Tests the shim installer for the claude_code bundle and the helpers it uses. appdata_bin_dir and
 * managed_bin_dir choose folders from LOCALAPPDATA, USERPROFILE, HOME and TOVIMERA_BIN_DIR.
 * install_claude_code_shim writes claude.cmd and claude into the appdata folder, copies them into
 * a WindowsApps folder if one exists, asks the InstallerOperations to add the shim folder to the
 * user PATH, and then copies them into the user-bin folder. is_claude_posix_shim_file decides
 * whether a file already in a shim place is one of ours and may be rewritten, or the user's own
 * and must stay. RecordingInstallerOperations records the PATH request and lets tests choose its
 * answer.
 */
#include "market/claude_code_shim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "market/app_catalogue.h"
#include "platform/linux_installer_operations.h"
#include "platform/process.h"
#include "support/file_state.h"
#include "support/recording_installer_operations.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::RecordingInstallerOperations;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;
using testing::write_file;

// The current folder for one test, restored at its end.
class InFolder {
 public:
  // Shim paths relative to "." resolve against the process's working folder; the destructor
  // restores it even when an assertion ends the test early.
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// A status that passes every check install_claude_code_shim makes (claude_code id, installed,
// verified, an executable path); tests clear one field at a time to get refusals.
ManagedAppBundleStatus claude_status(std::string executable) {
  ManagedAppBundleStatus status;
  status.app_id = "claude_code";
  status.display_name = "Claude Code";
  status.bundle_kind = "executable";
  status.installed = true;
  status.verified = true;
  status.executable_path = std::move(executable);
  return status;
}

// The managed Claude Code executable of `version`, in the bundle cache.
std::string managed_claude(std::string_view version) {
  // The cache folder comes from the catalogue entry, so shims that name a path under it count as
  // managed in the ownership checks below.
  const ManagedBundleSpec spec = market_bundle_spec("claude_code", true).value();
  return (spec.install_dir / version / spec.executable_name).string();
}

fs::path local_app_data() { return sandbox().home() / "AppData/Local"; }
fs::path shim_dir() { return local_app_data() / "TOVIMERA/bin"; }
fs::path user_bin_dir() { return sandbox().home() / ".tovimera/bin"; }

// Requires a regular file with the owner's execute bit; stat follows links, so a link to such a
// file passes too.
bool is_executable_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR);
}

// Both files of one shim, executable, starting `executable`.
void expect_shim_at(const fs::path& folder, std::string_view executable) {
  // Both names hold the same POSIX shim text, so claude.cmd can also be run by the shell, as the
  // argument test shows.
  for (const char* name : {"claude.cmd", "claude"}) {
    const fs::path file = folder / name;
    EXPECT_TRUE(is_executable_file(file)) << file;
    EXPECT_EQ(read_file(file), claude_posix_shim_text(executable)) << file;
  }
}

TEST(BinDirs, FolderRulesInOrder) {
  struct Case {
    std::optional<std::string> local, profile, home, bin;
    std::string want_appdata, want_managed;
  };
  // Reading the cases: appdata_bin_dir takes LOCALAPPDATA/TOVIMERA/bin, else
  // USERPROFILE/AppData/Local/TOVIMERA/bin, else a .tovimera/bin home folder. managed_bin_dir
  // takes TOVIMERA_BIN_DIR as given, else USERPROFILE/.tovimera/bin, else HOME's, else
  // ./.tovimera/bin. An empty or blank-padded value counts as set and is used unchanged: an empty
  // LOCALAPPDATA gives the relative TOVIMERA/bin, and an empty TOVIMERA_BIN_DIR gives an empty
  // path.
  const Case cases[] = {
      {"/l", "/p", "/h", "/b", "/l/TOVIMERA/bin", "/b"},
      {"/l", "/p", "/h", std::nullopt, "/l/TOVIMERA/bin", "/p/.tovimera/bin"},
      {std::nullopt, "/p", "/h", std::nullopt, "/p/AppData/Local/TOVIMERA/bin",
       "/p/.tovimera/bin"},
      // The home-folder rule tries HOME first; managed_bin_dir USERPROFILE.
      {std::nullopt, std::nullopt, "/h", std::nullopt, "/h/.tovimera/bin", "/h/.tovimera/bin"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "./.tovimera/bin",
       "./.tovimera/bin"},
      {"", "/p", "/h", "", "TOVIMERA/bin", ""},
      {" /l ", std::nullopt, std::nullopt, " /b ", " /l /TOVIMERA/bin", " /b "},
  };
  for (const Case& c : cases) {
    // Every variable is set or unset in each case, so no value carries over from the previous
    // case.
    const std::pair<const char*, const std::optional<std::string>*> variables[] = {
        {"LOCALAPPDATA", &c.local},
        {"USERPROFILE", &c.profile},
        {"HOME", &c.home},
        {"TOVIMERA_BIN_DIR", &c.bin}};
    for (const auto& [name, value] : variables) {
      if (*value) {
        set_env(name, **value);
      } else {
        unset_env(name);
      }
    }
    EXPECT_EQ(appdata_bin_dir(), fs::path(c.want_appdata)) << c.want_appdata;
    EXPECT_EQ(managed_bin_dir(), fs::path(c.want_managed)) << c.want_managed;
  }
}

TEST(ClaudeShimTexts, WindowsShimAndPathScriptGolden) {
  // The path is quoted and each % doubled so cmd does not expand it; lines end in CRLF and %*
  // passes every argument on.
  EXPECT_EQ(claude_cmd_shim_text("C:\\Program Files\\100% Claude\\claude.exe"),
            "@echo off\r\n\"C:\\Program Files\\100%% Claude\\claude.exe\" %*\r\n");
  // A single quote in the folder is doubled inside the PowerShell literal; the script adds the
  // folder to the user Path only when no entry already matches it, ignoring letter case and
  // trailing backslashes.
  EXPECT_EQ(
      user_path_script("C:\\Users\\o'neil\\AppData\\Local\\TOVIMERA\\bin"),
      R"ps($ErrorActionPreference = 'Stop'; $target = 'C:\Users\o''neil\AppData\Local\TOVIMERA\bin'; $current = [Environment]::GetEnvironmentVariable('Path', 'User'); if ([string]::IsNullOrWhiteSpace($current)) { $current = '' }; $parts = $current -split ';' | Where-Object { $_ -ne '' }; if (-not ($parts | Where-Object { $_.TrimEnd('\') -ieq $target.TrimEnd('\') })) { $next = if ($current.Trim().Length -eq 0) { $target } else { $current.TrimEnd(';') + ';' + $target }; [Environment]::SetEnvironmentVariable('Path', $next, 'User') })ps");
  // A single quote becomes '\'' (close, escaped quote, reopen), and "$@" passes the arguments on
  // unchanged.
  EXPECT_EQ(claude_posix_shim_text("/opt/it's here/claude"),
            "#!/bin/sh\nexec '/opt/it'\\''s here/claude' \"$@\"\n");
}

TEST(InstallClaudeCodeShim, OnlyAVerifiedClaudeCodeBundle) {
  ManagedAppBundleStatus other = claude_status("/x/claude");
  other.app_id = "codex";
  ManagedAppBundleStatus unverified = claude_status("/x/claude");
  unverified.verified = false;
  ManagedAppBundleStatus not_installed = claude_status("/x/claude");
  not_installed.installed = false;
  ManagedAppBundleStatus no_path = claude_status("/x/claude");
  no_path.executable_path.reset();
  no_path.verified = false;
  // Each status fails one condition: another app, unverified, not installed, or no path while
  // unverified. Each gets an ok empty result with no PATH request, and no folder is made.
  for (const ManagedAppBundleStatus& status : {other, unverified, not_installed, no_path}) {
    RecordingInstallerOperations operations;
    const Result<std::optional<fs::path>> shim = install_claude_code_shim(operations, status);
    ASSERT_TRUE(shim.ok()) << shim.error();
    EXPECT_EQ(*shim, std::nullopt);
    EXPECT_TRUE(operations.calls.empty());
  }
  EXPECT_FALSE(fs::exists(shim_dir()));
  EXPECT_FALSE(fs::exists(user_bin_dir()));

  // A verified, installed claude_code status without an executable path is an error rather than a
  // skip.
  ManagedAppBundleStatus missing = claude_status("/x/claude");
  missing.executable_path.reset();
  RecordingInstallerOperations operations;
  const Result<std::optional<fs::path>> shim = install_claude_code_shim(operations, missing);
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), "Claude Code executable path is missing");
}

TEST(InstallClaudeCodeShim, WritesShimCopiesAndHandsThePathEntryOver) {
  // With a WindowsApps folder present, the shims are copied there as well.
  fs::create_directories(local_app_data() / "Microsoft/WindowsApps");
  // The managed executable, as every install names it.
  const std::string first = managed_claude("1.0 beta");
  RecordingInstallerOperations operations;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status(first));
  ASSERT_TRUE(shim.ok()) << shim.error();
  // The returned path is the claude.cmd in the appdata shim folder.
  EXPECT_EQ(*shim, shim_dir() / "claude.cmd");

  expect_shim_at(shim_dir(), first);
  expect_shim_at(local_app_data() / "Microsoft/WindowsApps", first);
  expect_shim_at(user_bin_dir(), first);

  // only_call expects exactly one recorded operation: the PATH request for the shim folder,
  // carrying the PowerShell command built from user_path_script.
  const testing::RecordedOperation& call = operations.only_call();
  EXPECT_EQ(call.operation, "append_user_path_entry");
  EXPECT_EQ(std::get<UserPathAppend>(call.arguments).folder, shim_dir());
  EXPECT_EQ(call.windows_command,
            (WindowsCommand{"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass",
                            "-Command", user_path_script(shim_dir().string())}));

  // Every call rewrites the shim for the latest verified executable.
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status(managed_claude("2.0"))).ok());
  // Shims that name the older managed version are replaced, and the PATH request is made again on
  // this call too.
  expect_shim_at(shim_dir(), managed_claude("2.0"));
  expect_shim_at(user_bin_dir(), managed_claude("2.0"));
  EXPECT_EQ(operations.calls.size(), 2u);
}

TEST(InstallClaudeCodeShim, AShimInPlaceIsLeftAsItIsAChangedOneIsWrittenBack) {
  // Status rescans come here every few seconds: nothing already right is
  // written, flushed or moved again.
  fs::create_directories(local_app_data() / "Microsoft/WindowsApps");
  RecordingInstallerOperations operations;
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  std::vector<fs::path> files;
  for (const fs::path& folder :
       {shim_dir(), local_app_data() / "Microsoft/WindowsApps", user_bin_dir()}) {
    for (const char* name : {"claude.cmd", "claude"}) files.push_back(folder / name);
  }
  // lstat numbers the files without following links, and a missing file counts as 0; equal numbers
  // after the second call show that no file was replaced by a new one.
  const auto inodes = [&files] {
    std::vector<ino_t> found;
    for (const fs::path& file : files) {
      struct stat info {};
      found.push_back(::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0);
    }
    return found;
  };
  const std::vector<ino_t> first = inodes();

  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  EXPECT_EQ(inodes(), first);
  EXPECT_EQ(operations.calls.size(), 2u) << "the path entry is still handed over";

  // Shims of an earlier version in the bundle cache: ours, so written back.
  write_file(shim_dir() / "claude", claude_posix_shim_text(managed_claude("0.9")));
  write_file(user_bin_dir() / "claude.cmd", claude_posix_shim_text(managed_claude("0.9")));
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  for (const fs::path& folder :
       {shim_dir(), local_app_data() / "Microsoft/WindowsApps", user_bin_dir()}) {
    expect_shim_at(folder, "/opt/claude");
  }
}

TEST(InstallClaudeCodeShim, ALinkInAShimPlaceGivesWayAndWhatItNamesIsNeverWritten) {
  fs::create_directories(local_app_data() / "Microsoft/WindowsApps");
  std::vector<std::pair<fs::path, std::string>> places;
  int n = 0;
  for (const fs::path& folder :
       {shim_dir(), local_app_data() / "Microsoft/WindowsApps", user_bin_dir()}) {
    for (const char* name : {"claude.cmd", "claude"}) {
      // Each of the six shim places gets a link to its own user file, numbered in the order the
      // loops visit them.
      const fs::path users_file = sandbox().root() / "private" / ("notes-" + std::to_string(++n));
      places.emplace_back(folder / name, testing::link_to_users_file(folder / name, users_file));
    }
  }
  // A link that names nothing gives way too.
  fs::remove(sandbox().root() / "private" / "notes-6");
  places.back().second = (sandbox().root() / "private" / "notes-6").string() + ": missing";

  RecordingInstallerOperations operations;
  std::vector<fs::path> kept;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"), &kept);
  ASSERT_TRUE(shim.ok()) << shim.error();
  // Links are replaced, never kept for the user, so kept stays empty.
  EXPECT_TRUE(kept.empty());
  n = 0;
  // n restarts so each place is paired with the same user file as when the links were made.
  for (const auto& [place, users_state] : places) {
    EXPECT_TRUE(testing::is_plain_file(place)) << place;
    EXPECT_EQ(read_file(place), claude_posix_shim_text("/opt/claude")) << place;
    const fs::path users_file = sandbox().root() / "private" / ("notes-" + std::to_string(++n));
    EXPECT_EQ(testing::file_state(users_file), users_state);
  }
}

TEST(InstallClaudeCodeShim, TheUsersOwnClaudeStaysWhereItIs) {
  // A `claude` the user installed by other means: a program, or a link to
  // one (as Claude Code's own installer links its versions).
  const fs::path program = sandbox().root() / "opt" / "claude-2.1";
  write_file(program, "#!/bin/sh\necho the user's claude\n");
  fs::permissions(program, fs::perms(0755));
  // Both a plain program and a link at TOVIMERA_BIN_DIR/claude belong to the user: each is
  // reported in kept and left exactly as it was, while claude.cmd beside it is still written.
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "link to a program" : "a program");
    const fs::path bin = sandbox().root() / (linked ? "linked-bin" : "bin");
    if (linked) {
      fs::create_directories(bin);
      fs::create_symlink(program, bin / "claude");
    } else {
      write_file(bin / "claude", "#!/bin/sh\necho the user's own\n");
      fs::permissions(bin / "claude", fs::perms(0755));
    }
    const std::string before = testing::file_state(bin / "claude");
    set_env("TOVIMERA_BIN_DIR", bin.string());
    set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
    RecordingInstallerOperations operations;
    std::vector<fs::path> kept;
    const Result<std::optional<fs::path>> shim =
        install_claude_code_shim(operations, claude_status(managed_claude("1.0")), &kept);
    ASSERT_TRUE(shim.ok()) << shim.error();
    EXPECT_EQ(kept, std::vector<fs::path>{bin / "claude"});
    EXPECT_EQ(testing::file_state(bin / "claude"), before);
    EXPECT_EQ(fs::is_symlink(bin / "claude"), linked);
    EXPECT_EQ(read_file(bin / "claude.cmd"), claude_posix_shim_text(managed_claude("1.0")));
    // shim_places_kept_for_user gives the same list as kept.
    EXPECT_EQ(shim_places_kept_for_user(), std::vector<fs::path>{bin / "claude"});
  }

  // In the shim's own place the user's program stops the install.
  write_file(shim_dir() / "claude.cmd", "#!/bin/sh\necho mine\n");
  RecordingInstallerOperations operations;
  // In the appdata shim folder the user's file is not set aside: it stops the install with an
  // error and keeps its content.
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), (shim_dir() / "claude.cmd").string() +
                              " is the user's own file, not a TOVIMERA shim; it was left in place");
  EXPECT_EQ(read_file(shim_dir() / "claude.cmd"), "#!/bin/sh\necho mine\n");
}

TEST(ClaudeShimPrograms, OnlyTheExactShimOfAManagedProgramIsOurs) {
  const std::string shim_of_opt = claude_posix_shim_text("/opt/claude");
  const std::string cache = market_bundle_spec("claude_code", true).value().install_dir.string();
  struct Case {
    std::string text;
    bool ours_while_installing, ours_managed;
  };
  // A file is ours only if it is exactly the shim text for one program. While installing, that
  // program or a path under the bundle cache qualifies; in managed mode only a path under the
  // cache does. The cache folder itself, a sibling whose name starts like the cache, a ".." that
  // climbs out, another program, and extra quoted arguments all make it the user's.
  const Case cases[] = {
      {shim_of_opt, true, false},
      {claude_posix_shim_text(managed_claude("1.0")), true, true},
      {claude_posix_shim_text(managed_claude("0.9")), true, true},
      {claude_posix_shim_text(cache + "/it's here/claude"), true, true},
      // The shim's shape around another program is the user's wrapper.
      {claude_posix_shim_text("/opt/my-claude/bin/claude"), false, false},
      {claude_posix_shim_text(cache + "/../my-claude/claude"), false, false},
      {claude_posix_shim_text(cache), false, false},
      {claude_posix_shim_text(cache + "-old/1.0/claude"), false, false},
      // The same start and end around more than one quoted program.
      {"#!/bin/sh\nexec '/opt/claude' '--fast' \"$@\"\n", false, false},
      {"#!/bin/sh\nexec '" + cache + "/1.0/claude' '--fast' \"$@\"\n", false, false},
  };
  const fs::path file = sandbox().root() / "claude";
  for (const Case& c : cases) {
    write_file(file, c.text);
    EXPECT_EQ(is_claude_posix_shim_file(file, ClaudeShimPrograms::installing("/opt/claude")),
              c.ours_while_installing)
        << c.text;
    EXPECT_EQ(is_claude_posix_shim_file(file, ClaudeShimPrograms::managed()), c.ours_managed)
        << c.text;
  }
  // ".." is the kernel's to resolve: after a link in the cache it leads out.
  fs::create_directories(sandbox().root() / "elsewhere" / "inner");
  fs::create_directories(cache);
  // cache/link points at elsewhere/inner, so cache/link/.. is elsewhere: both paths below resolve
  // to elsewhere/claude and elsewhere/inner/claude, outside the cache, although their text stays
  // under it.
  fs::create_directory_symlink(sandbox().root() / "elsewhere" / "inner", fs::path(cache) / "link");
  write_file(file, claude_posix_shim_text(cache + "/link/../claude"));
  EXPECT_FALSE(is_claude_posix_shim_file(file, ClaudeShimPrograms::managed()));
  write_file(file, claude_posix_shim_text(cache + "/link/../inner/claude"));
  EXPECT_FALSE(is_claude_posix_shim_file(file, ClaudeShimPrograms::managed()));
}

TEST(InstallClaudeCodeShim, AWrapperOfTheShimsShapeIsTheUsers) {
  // The user's own wrapper, written the way the shim is, around their own
  // Claude Code.
  const std::string wrapper = claude_posix_shim_text("/opt/my-claude/bin/claude");
  write_file(user_bin_dir() / "claude", wrapper);
  fs::permissions(user_bin_dir() / "claude", fs::perms(0755));
  const std::string before = testing::file_state(user_bin_dir() / "claude");
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;
  std::vector<fs::path> kept;
  // The wrapper has the shim's exact shape but names a program outside the cache, so in the
  // user-bin place it is kept and reported while the appdata shim is still written.
  Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status(managed_claude("1.0")), &kept);
  ASSERT_TRUE(shim.ok()) << shim.error();
  EXPECT_EQ(kept, std::vector<fs::path>{user_bin_dir() / "claude"});
  EXPECT_EQ(testing::file_state(user_bin_dir() / "claude"), before);
  expect_shim_at(shim_dir(), managed_claude("1.0"));
  EXPECT_EQ(shim_places_kept_for_user(), std::vector<fs::path>{user_bin_dir() / "claude"});

  // In the shim's own place it stops the install.
  write_file(shim_dir() / "claude.cmd", wrapper);
  shim = install_claude_code_shim(operations, claude_status(managed_claude("1.0")));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), (shim_dir() / "claude.cmd").string() +
                              " is the user's own file, not a TOVIMERA shim; it was left in place");
  EXPECT_EQ(read_file(shim_dir() / "claude.cmd"), wrapper);
}

TEST(InstallClaudeCodeShim, ARefusedPathFolderIsNamedWithTheReason) {
  // "'" cannot be carried by environment.d: the stand-in says so, and the
  // text keeps its words after the exit code.
  const fs::path local = sandbox().root() / "o'neil" / "AppData" / "Local";
  set_env("LOCALAPPDATA", local.string());
  // The Linux operations run here instead of the recorder, so their own check refuses the folder
  // and its reason reaches the error.
  LinuxInstallerOperations operations;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), "failed to update user PATH for Claude Code shim: exit code: 1: cannot "
                          "add " + (local / "TOVIMERA/bin").string() +
                              " to the user PATH: it holds a character environment.d cannot "
                              "carry");
}

TEST(InstallClaudeCodeShim, ShimStartsTheExecutableWithItsArguments) {
  // Quotes, blanks, "%" and "$" in the path must all reach the shell intact.
  const fs::path folder = sandbox().root() / "it's 100% $HOME \"x\"";
  const fs::path executable = folder / "claude";
  // The program prints $0 and then each argument, each followed by "|", so a lost, split or
  // expanded argument shows in the output.
  write_file(executable, "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n");
  // owner_all includes execute, so the shim's exec can start it.
  fs::permissions(executable, fs::perms::owner_all);
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status(executable.string()));
  ASSERT_TRUE(shim.ok()) << shim.error();

  // Both files in the shim folder and the user-bin copy are run directly; the empty argument and
  // the literal $HOME must arrive unchanged.
  for (const fs::path& entry : {shim_dir() / "claude", shim_dir() / "claude.cmd",
                                user_bin_dir() / "claude"}) {
    const Result<ProcessOutput> output =
        run_captured({entry.string(), "a b", "it's", "$HOME", "", "--version"});
    ASSERT_TRUE(output.ok()) << output.error();
    EXPECT_EQ(output->exit_code, 0) << entry;
    EXPECT_EQ(output->standard_output, executable.string() + "|a b|it's|$HOME||--version|")
        << entry;
  }
}

TEST(InstallClaudeCodeShim, SwitchesLeaveOutThePathEntryAndTheCopies) {
  fs::create_directories(local_app_data() / "Microsoft/WindowsApps");
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  // With both switches set only the appdata shim is written: no PATH request, no WindowsApps copy
  // and no user-bin folder.
  set_env("TOVIMERA_SKIP_USER_BIN_SHIM", "yes");
  RecordingInstallerOperations operations;
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  expect_shim_at(shim_dir(), "/opt/claude");
  EXPECT_TRUE(operations.calls.empty());
  EXPECT_FALSE(fs::exists(local_app_data() / "Microsoft/WindowsApps/claude.cmd"));
  EXPECT_FALSE(fs::exists(user_bin_dir()));

  // No WindowsApps folder: no copy there and no report, but the PATH entry.
  fs::remove_all(local_app_data() / "Microsoft");
  unset_env("TOVIMERA_SKIP_USER_PATH_UPDATE");
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  // only_call shows the PATH request is the one recorded operation across both calls, since the
  // first made none.
  EXPECT_EQ(operations.only_call().operation, "append_user_path_entry");
  EXPECT_FALSE(fs::exists(local_app_data() / "Microsoft"));
}

TEST(InstallClaudeCodeShim, FailedPathUpdateKeepsWhatWasWrittenAndStops) {
  fs::create_directories(local_app_data() / "Microsoft/WindowsApps");
  // exit_code_answer sets what the PATH request returns: 1 is shown in decimal, a code beyond int
  // range in lowercase hex, and an error's own text is passed on.
  const std::pair<Result<int>, std::string> answers[] = {
      {1, "failed to update user PATH for Claude Code shim: exit code: 1"},
      {static_cast<int>(0xC0000005u),
       "failed to update user PATH for Claude Code shim: exit code: 0xc0000005"},
      {Error{"No such file or directory (os error 2)"},
       "failed to update user PATH for Claude Code shim: No such file or directory (os error 2)"},
  };
  for (const auto& [answer, want] : answers) {
    RecordingInstallerOperations operations;
    operations.exit_code_answer = answer;
    const Result<std::optional<fs::path>> shim =
        install_claude_code_shim(operations, claude_status("/opt/claude"));
    ASSERT_FALSE(shim.ok());
    EXPECT_EQ(shim.error(), want);
    expect_shim_at(shim_dir(), "/opt/claude");
    expect_shim_at(local_app_data() / "Microsoft/WindowsApps", "/opt/claude");
    // The user-bin folder is never made, so its copy comes after the PATH request, while the
    // appdata and WindowsApps shims come before it and stay.
    EXPECT_FALSE(fs::exists(user_bin_dir()));
  }
}

TEST(InstallClaudeCodeShim, WithoutLocalAppDataTheProfileFoldersServe) {
  unset_env("LOCALAPPDATA");
  const fs::path profile = sandbox().root() / "profile";
  set_env("USERPROFILE", profile.string());
  RecordingInstallerOperations operations;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_TRUE(shim.ok()) << shim.error();
  // With LOCALAPPDATA unset, the shim folder falls under USERPROFILE/AppData/Local and the
  // user-bin copy under USERPROFILE/.tovimera/bin.
  EXPECT_EQ(*shim, profile / "AppData/Local/TOVIMERA/bin/claude.cmd");
  expect_shim_at(profile / "AppData/Local/TOVIMERA/bin", "/opt/claude");
  expect_shim_at(profile / ".tovimera/bin", "/opt/claude");
  // No Microsoft/WindowsApps folder exists under the profile, and none is created for a copy.
  EXPECT_FALSE(fs::exists(profile / "AppData/Local/Microsoft"));
  EXPECT_EQ(operations.calls.size(), 1u);
}

TEST(InstallClaudeCodeShim, SameFolderTwiceMakesNoUserBinCopy) {
  InFolder work(sandbox().root());
  // With every folder variable unset, both folders become ./.tovimera/bin relative to the working
  // folder InFolder set.
  for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "HOME", "TOVIMERA_BIN_DIR"}) {
    unset_env(name);
  }
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;
  const Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_TRUE(shim.ok()) << shim.error();
  EXPECT_EQ(*shim, fs::path("./.tovimera/bin/claude.cmd"));
  expect_shim_at(sandbox().root() / ".tovimera/bin", "/opt/claude");

  // A user-bin folder differing only by a trailing separator or letter case
  // is the same folder: nothing is copied onto the shim itself.
  for (const char* same : {"./.tovimera/bin/", "./.TOVIMERA/BIN"}) {
    // Each variant names the shim folder itself, so the copy into the user-bin folder is skipped
    // instead of being written onto the shim.
    set_env("TOVIMERA_BIN_DIR", same);
    ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok()) << same;
  }
  EXPECT_FALSE(fs::exists(sandbox().root() / ".TOVIMERA"));
  // The folder holds exactly its two shim files, with no extra copy or temporary file.
  const auto entries = std::distance(fs::directory_iterator(sandbox().root() / ".tovimera/bin"),
                                     fs::directory_iterator());
  EXPECT_EQ(entries, 2);
}

TEST(InstallClaudeCodeShim, EmptyBinDirPutsTheUserCopyInTheWorkingFolder) {
  const fs::path work = sandbox().root() / "work";
  fs::create_directories(work);
  InFolder in_work(work);
  // An empty TOVIMERA_BIN_DIR gives an empty user-bin path, so the copy lands in the working
  // folder.
  set_env("TOVIMERA_BIN_DIR", "");
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;
  ASSERT_TRUE(install_claude_code_shim(operations, claude_status("/opt/claude")).ok());
  expect_shim_at(work, "/opt/claude");
}

// A FIFO at the shim or at the `claude` beside it stops the install with
// that file's path in the error.
TEST(InstallClaudeCodeShim, FifoAtAShimFileIsNamedInTheError) {
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;
  // The shim folder is remade each round so only one FIFO exists at a time.
  for (const char* name : {"claude.cmd", "claude"}) {
    SCOPED_TRACE(name);
    fs::remove_all(shim_dir());
    fs::create_directories(shim_dir());
    ASSERT_EQ(::mkfifo((shim_dir() / name).c_str(), 0600), 0);
    const Result<std::optional<fs::path>> shim =
        install_claude_code_shim(operations, claude_status("/opt/claude"));
    ASSERT_FALSE(shim.ok());
    EXPECT_EQ(shim.error(), "failed to write " + (shim_dir() / name).string() +
                                ": Invalid argument (os error 22)");
  }
}

TEST(InstallClaudeCodeShim, FileSystemFailuresGiveTheirTexts) {
  set_env("TOVIMERA_SKIP_USER_PATH_UPDATE", "1");
  RecordingInstallerOperations operations;

  // The shim folder cannot be made: the I/O error alone.
  write_file(sandbox().root() / "not-a-folder", "");
  set_env("LOCALAPPDATA", (sandbox().root() / "not-a-folder").string());
  Result<std::optional<fs::path>> shim =
      install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), "Not a directory (os error 20)");

  // The user-bin folder cannot be made: the I/O error alone, the shim stays.
  set_env("LOCALAPPDATA", local_app_data().string());
  // The appdata shim is written first, so when only the user-bin folder cannot be made, the shim
  // stays in place.
  set_env("TOVIMERA_BIN_DIR", (sandbox().root() / "not-a-folder/bin").string());
  shim = install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), "Not a directory (os error 20)");
  expect_shim_at(shim_dir(), "/opt/claude");

  // The copy cannot replace what is there: both paths and the error.
  const fs::path blocked = sandbox().root() / "blocked";
  // A non-empty folder named claude.cmd in the user-bin place cannot be replaced by the copy, so
  // the error names the source shim, the destination and the OS text.
  fs::create_directories(blocked / "claude.cmd" / "inside");
  set_env("TOVIMERA_BIN_DIR", blocked.string());
  shim = install_claude_code_shim(operations, claude_status("/opt/claude"));
  ASSERT_FALSE(shim.ok());
  EXPECT_EQ(shim.error(), "failed to mirror " + (shim_dir() / "claude.cmd").string() + " to " +
                              (blocked / "claude.cmd").string() +
                              ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace tovimera
