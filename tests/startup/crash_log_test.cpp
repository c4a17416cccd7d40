#include "startup/crash_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/unix_time.h"
#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sandbox;
using testing::set_env;
using testing::unset_env;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the log must end with a line feed";
  return lines;
}

TEST(StartupCrashLogPath, FollowsLocalAppDataThenUserProfileThenWorkingFolder) {
  struct Case {
    std::optional<std::string> local_app_data, user_profile;
    fs::path want;
  };
  const std::vector<Case> cases = {
      {"/x/local", "/x/profile", "/x/local/TOVIMERA/logs/startup-crash.log"},
      {"", "/x/profile", "TOVIMERA/logs/startup-crash.log"},
      {"", std::nullopt, "TOVIMERA/logs/startup-crash.log"},
      {" /x/local ", std::nullopt, " /x/local /TOVIMERA/logs/startup-crash.log"},
      {std::nullopt, "/x/profile", "/x/profile/AppData/Local/TOVIMERA/logs/startup-crash.log"},
      {std::nullopt, "", "AppData/Local/TOVIMERA/logs/startup-crash.log"},
      {std::nullopt, std::nullopt, "startup-crash.log"},
      // A value that is not valid text counts as unset.
      {"/x/\xff", "/x/profile", "/x/profile/AppData/Local/TOVIMERA/logs/startup-crash.log"},
      {"/x/\xff", "/y/\xfe", "startup-crash.log"},
  };
  for (const Case& c : cases) {
    c.local_app_data ? set_env("LOCALAPPDATA", *c.local_app_data) : unset_env("LOCALAPPDATA");
    c.user_profile ? set_env("USERPROFILE", *c.user_profile) : unset_env("USERPROFILE");
    EXPECT_EQ(startup_crash_log_path(), c.want)
        << c.local_app_data.value_or("(unset)") << " / " << c.user_profile.value_or("(unset)");
  }
}

TEST(StartupCrashLogLine, StampsSecondsOrUnknownTime) {
  EXPECT_EQ(startup_log_line("starting tovimera desktop", Result<uint64_t>(uint64_t{1700000000})),
            "[1700000000] starting tovimera desktop\n");
  EXPECT_EQ(startup_log_line("startup panic: boom", Result<uint64_t>(Error{"clock before 1970"})),
            "[unknown-time] startup panic: boom\n");
  // The message is written unchanged, line feeds included.
  EXPECT_EQ(startup_log_line("a\nb", Result<uint64_t>(uint64_t{0})), "[0] a\nb\n");
}

TEST(WriteStartupLog, ThreeStartsAppendThreeLines) {
  const fs::path log = fs::path(std::getenv("LOCALAPPDATA")) / "TOVIMERA/logs/startup-crash.log";
  const uint64_t before = unix_time_secs().value();
  for (int i = 0; i < 3; ++i) write_startup_log("starting tovimera desktop");
  const std::vector<std::string> lines = lines_of(read_file(log));
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.starts_with("[")) << line;
    const size_t close = line.find("] ");
    ASSERT_NE(close, std::string::npos) << line;
    EXPECT_GE(std::stoull(line.substr(1, close - 1)), before) << line;
    EXPECT_EQ(line.substr(close + 2), "starting tovimera desktop");
  }
}

TEST(WriteStartupLog, EmptyLocalAppDataWritesUnderTheWorkingFolder) {
  const fs::path work = sandbox().root() / "work";
  fs::create_directories(work);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  set_env("LOCALAPPDATA", "");
  write_startup_log("starting tovimera desktop");
  EXPECT_TRUE(read_file(work / "TOVIMERA/logs/startup-crash.log").ends_with("] starting tovimera desktop\n"));
}

TEST(WriteStartupLog, AnUnwritableLogIsIgnored) {
  // "logs" is a file, so the folder cannot be made (this holds even as root);
  // a read-only parent covers the ordinary user.
  const fs::path local = sandbox().root() / "local";
  testing::write_file(local / "TOVIMERA" / "logs", "not a folder");
  set_env("LOCALAPPDATA", local.string());
  write_startup_log("starting tovimera desktop");  // must neither fail nor throw
  EXPECT_FALSE(fs::exists(local / "TOVIMERA/logs/startup-crash.log"));

  const fs::path read_only = sandbox().root() / "read-only";
  fs::create_directories(read_only);
  fs::permissions(read_only, fs::perms::owner_read | fs::perms::owner_exec);
  set_env("LOCALAPPDATA", read_only.string());
  write_startup_log("starting tovimera desktop");
}

}  // namespace
}  // namespace tovimera
