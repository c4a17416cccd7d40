/*
 * Checks append_user_path_entry, which adds a PATH line for a folder to an environment.d file
 * under XDG_CONFIG_HOME or, when that is unset, home/.config. The tests expect one line per folder
 * however often it is appended, and the user's own lines kept as written. The ${PATH} and $PATH
 * forms, with or without a trailing slash, count as the same entry. Folders holding characters the
 * file would read specially are refused with kInvalidInput before anything is written.
 */
#include "platform/user_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace tovimera {
namespace {

namespace fs = std::filesystem;

fs::path bin_folder() { return testing::sandbox().home() / "AppData" / "Local" / "TOVIMERA" / "bin"; }

TEST(UserPath, TheEntryIsWrittenOnceAcrossRunsAndTheUsersLinesStay) {
  const fs::path file = testing::sandbox().home() / ".config" / "environment.d" / "60-tovimera.conf";
  ASSERT_EQ(user_path_file(), file);
  // The user's last line has no newline, and the expected text shows one is added before the new
  // entry.
  testing::write_file(file, "# my settings\nEDITOR=vim\nPATH=${PATH}:/opt/mine");
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(append_user_path_entry(bin_folder()).ok()) << run;
  }
  // A trailing slash names the same folder, so no second line is added.
  ASSERT_TRUE(append_user_path_entry(bin_folder().string() + "/").ok());
  EXPECT_EQ(testing::read_file(file), "# my settings\nEDITOR=vim\nPATH=${PATH}:/opt/mine\nPATH=${PATH}:" +
                                          bin_folder().string() + "\n");
}

TEST(UserPath, AMissingFileIsCreatedUnderTheConfiguredConfigFolder) {
  const fs::path config = testing::sandbox().root() / "config";
  testing::set_env("XDG_CONFIG_HOME", config.string());
  ASSERT_TRUE(append_user_path_entry(bin_folder()).ok());
  ASSERT_TRUE(append_user_path_entry(bin_folder()).ok());
  EXPECT_EQ(testing::read_file(config / "environment.d" / "60-tovimera.conf"),
            "PATH=${PATH}:" + bin_folder().string() + "\n");

  testing::unset_env("XDG_CONFIG_HOME");
  EXPECT_EQ(user_path_file(), testing::sandbox().home() / ".config" / "environment.d" / "60-tovimera.conf");
}

TEST(UserPath, AnEntryTheUserWroteInTheShortFormCounts) {
  const fs::path file = user_path_file();
  // The short $PATH form with a trailing slash and a CRLF ending still counts as the entry, so the
  // file stays byte for byte.
  testing::write_file(file, "PATH=$PATH:" + bin_folder().string() + "/\r\n");
  ASSERT_TRUE(append_user_path_entry(bin_folder()).ok());
  EXPECT_EQ(testing::read_file(file), "PATH=$PATH:" + bin_folder().string() + "/\r\n");
}

TEST(UserPath, FoldersTheFileCannotCarryAreRefusedAndNothingIsWritten) {
  const std::string base = bin_folder().string();
  // Each case adds a colon, a dollar, a newline, a backslash, a quote, a backtick or a trailing
  // blank, or is a relative path.
  const std::string cases[] = {base + ":/evil", base + "$HOME", base + "\nPATH=/evil",
                               base + "\\x",    base + "\"q",   base + "'q",
                               base + "`id`",   base + " ",     "relative/bin"};
  for (const std::string& folder : cases) {
    Status status = append_user_path_entry(folder);
    ASSERT_FALSE(status.ok()) << folder;
    EXPECT_EQ(status.error_code(), ErrorCode::kInvalidInput) << folder;
  }
  EXPECT_FALSE(fs::exists(user_path_file()));
  // Blanks inside a folder name are carried as they are.
  ASSERT_TRUE(append_user_path_entry(testing::sandbox().home() / "My Tools" / "bin").ok());
  EXPECT_EQ(testing::read_file(user_path_file()),
            "PATH=${PATH}:" + (testing::sandbox().home() / "My Tools" / "bin").string() + "\n");
}

}  // namespace
}  // namespace tovimera
